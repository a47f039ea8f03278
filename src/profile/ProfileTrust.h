#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QStringList>

class TextListModel;

// The profiles this user trusts to run unasked: a window started with a
// profile (by a desktop shortcut, the file manager or its command line) scans
// and synchronises at once only a profile trusted here. A profile this
// program saved on this account is trusted, and so is one a shortcut was
// made for, one the person let run after the question, and one trusted with
// `velmora-cli trust`. Each is kept by the one spelling of its path
// (platform/ProfilePath.h) and a digest (SHA-256) of its bytes: a profile
// changed by anything but this program is asked about again. The list lives
// in the state folder (platform/PrivateFolder.h), and one that is not the
// user's own trusts nothing.

// $XDG_STATE_HOME/velmora/trusted-profiles.json.
QString TrustedProfilesFile();

bool IsProfileTrusted(const QString& profile, const QString& file = TrustedProfilesFile());
// Trusts the profile as its bytes are now.
MaybeFailure TrustProfile(const QString& profile, const QString& file = TrustedProfilesFile());
MaybeFailure RevokeProfileTrust(const QString& profile, const QString& file = TrustedProfilesFile());

// The folders a run of the profile's entries (rows of ProfileList) would
// write into, each once, as full paths: each entry's target where files go
// from source to target, and its source where they come back.
QStringList FoldersWrittenBy(const TextListModel& profileRows);
