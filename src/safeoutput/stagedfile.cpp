/*
 * The parts of StagedFile both platforms share: destroying one discards it, and the test step hook
 * is one static function shared by every instance.
 */
#include "stagedfile_p.h"

StagedFile::StagedFile(const QString &target, Kind kind) : d(std::make_unique<Private>())
{
    d->target = target;
    d->kind = kind;
}

StagedFile::~StagedFile()
{
    discard();
}

FileFailure StagedFile::failure() const
{
    return d->failure;
}

void StagedFile::fail(const FileFailure &failure)
{
    d->failure = failure;
}

StagedFile::StepHook &StagedFile::currentStepHook()
{
    static StepHook hook;
    return hook;
}

void StagedFile::setStepHook(const StepHook &hook)
{
    currentStepHook() = hook;
}
