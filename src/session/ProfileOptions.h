#pragma once

// The options a profile keeps beside it (never in the .pfl file): whether
// scans remember the last run, for how many days replaced and deleted files
// are kept as versions (0: none are kept), whether symbolic links travel as
// links rather than as the files they lead to, and whether empty folders
// travel too.
struct ProfileOptions
{
    static constexpr int DefaultKeepDays = 30;
    bool memory = false;
    int keepVersionsDays = 0;
    bool keepLinks = false;
    bool emptyFolders = false;

    bool keepsVersions() const { return keepVersionsDays > 0; }
    friend bool operator==(const ProfileOptions& a, const ProfileOptions& b) = default;
};
