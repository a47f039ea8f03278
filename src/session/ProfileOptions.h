#pragma once

// The options a profile keeps beside it (never in the .pfl file): whether
// scans remember the last run, and for how many days replaced and deleted
// files are kept as versions (0: none are kept).
struct ProfileOptions
{
    static constexpr int DefaultKeepDays = 30;
    bool memory = false;
    int keepVersionsDays = 0;

    bool keepsVersions() const { return keepVersionsDays > 0; }
    friend bool operator==(const ProfileOptions& a, const ProfileOptions& b)
    {
        return a.memory == b.memory && a.keepVersionsDays == b.keepVersionsDays;
    }
};
