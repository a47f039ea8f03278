#pragma once

class QCoreApplication;

// Installs the translations of the user's language where they exist: Qt's own
// (its buttons and dialogs) and the program's, velmora_<language>.qm, looked
// for beside the program (translations/) and in the installed share folder
// (share/velmora/translations). Without them every text stays as written.
void InstallTranslations(QCoreApplication& application);
