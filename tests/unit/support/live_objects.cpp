/*
 * Keeps one set of counters in a function-local static, built on first use and reset by
 * assignment.
 */
#include "unit/support/live_objects.h"

#include "unit/support/fake_zentro.h"

namespace cliprow_test
{

LiveObjects& Live()
{
    static LiveObjects counters;
    return counters;
}

void ResetScriptedWorld()
{
    Live() = LiveObjects();
    FakeZentro().Reset();
}

} // namespace cliprow_test
