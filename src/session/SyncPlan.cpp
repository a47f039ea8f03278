/*
 * Merges an entry's settled files with the state its slots have reached.
 */
#include "session/SyncPlan.h"

std::vector<RecordedFile> EntryPlan::record() const
{
    std::vector<RecordedFile> files = settled;
    files.reserve(settled.size() + slots.size());
    for (const Slot& slot : slots) {
        // A done deletion, with keepAfter false, adds nothing.
        if (slot.done ? slot.keepAfter : slot.hadBefore)
            files.push_back(slot.done ? slot.after : slot.before);
    }
    return files;
}
