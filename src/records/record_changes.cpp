/*
 * Holds the one process-wide change listener in a function-local static; install swaps a listener
 * in and installed reads it.
 */
#include "records/record_changes.h"

namespace {
std::unique_ptr<RecordChanges>& slot()
{
    static std::unique_ptr<RecordChanges> listener;
    return listener;
}
} // namespace

RecordChanges* RecordChanges::installed()
{
    return slot().get();
}

std::unique_ptr<RecordChanges> RecordChanges::install(std::unique_ptr<RecordChanges> listener)
{
    std::swap(slot(), listener);
    return listener;
}
