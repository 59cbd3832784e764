/*
 * Keeps the one process-wide RecordChanges listener in a SeamInstance and passes installed() and
 * install() straight through to it.
 */
#include "work/record_changes.h"

#include "common/seam.h"

namespace {
using Instance = SeamInstance<RecordChanges>;
} // namespace

RecordChanges* RecordChanges::installed()
{
    return Instance::get();
}

std::unique_ptr<RecordChanges> RecordChanges::install(std::unique_ptr<RecordChanges> listener)
{
    return Instance::install(std::move(listener));
}
