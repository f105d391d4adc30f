// Error state in exceptions and in the thread's error object, the guard, and raising.
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/base_exception.h"
#include "base/guard.h"
#include "unit/support/thread_error_probe.h"

namespace cliprow_test
{
namespace
{

using Zentro::CBaseException;
using Zentro::IKeltoException;

// One GetFile call yields both parts of the location: the name as its result and the line through
// the pointer.
ThreadErrorState StateOf(IKeltoException& error)
{
    ThreadErrorState state;
    state.code = error.GetCode();
    state.message = error.GetMessage();
    state.file = error.GetFile(&state.line);
    return state;
}

// Takes one snapshot and compares all four parts without stopping at the first mismatch; each
// failure prints the whole state.
void ExpectState(IKeltoException& error, uint32_t code, const char* message, const char* file,
                 uint32_t line)
{
    const ThreadErrorState state = StateOf(error);
    EXPECT_EQ(state.code, code) << state;
    EXPECT_EQ(state.message, message) << state;
    EXPECT_EQ(state.file, file) << state;
    EXPECT_EQ(state.line, line) << state;
}

// The same rules hold for the plug-in's exception and for the host library's error object.
class ErrorObjectTest : public ::testing::TestWithParam<bool>
{
protected:
    // With the parameter true the tests work on the thread's own object, which outlives a test and
    // may hold what an earlier one left. Each test therefore calls SetError before it checks
    // anything. The other object is new with each fixture.
    IKeltoException& Object()
    {
        if (GetParam())
            return *GetKeltoException();
        return exception_;
    }

private:
    CBaseException exception_{0, nullptr, 0, nullptr};
};

TEST_P(ErrorObjectTest, SetErrorStoresAllFourAndNullTextsAreEmpty)
{
    IKeltoException& error = Object();
    error.SetError(10021003, "Bad pointer", 12, "CliprowImporter");
    ExpectState(error, 10021003, "Bad pointer", "CliprowImporter", 12);
    // Null texts must replace the earlier ones with empty strings, not leave "Bad pointer"
    // standing.
    error.SetError(5, nullptr, 6, nullptr);
    ExpectState(error, 5, "", "", 6);
    // Starts at 99 so that reading 6 proves GetFile wrote the line.
    uint32_t line = 99;
    EXPECT_STREQ(error.GetFile(&line), "");
    EXPECT_EQ(line, 6u);
    EXPECT_STREQ(error.GetFile(nullptr), "");
}

// Only the code and the message are reset. RaiseHostErrorOr is tested below against an object in
// just this state.
TEST_P(ErrorObjectTest, ClearErrorKeepsFileAndLine)
{
    IKeltoException& error = Object();
    error.SetError(10021016, "End of timeline", 321, "CliprowImporter");
    error.ClearError();
    ExpectState(error, 0, "", "CliprowImporter", 321);
}

TEST_P(ErrorObjectTest, CopyFromTakesTheOthersStateAndSelfChangesNothing)
{
    IKeltoException& error = Object();
    error.SetError(1, "one", 11, "first");
    // Copying an object onto itself must not lose the texts, as it would if the old ones were
    // released before the source was read.
    error.CopyFrom(&error);
    ExpectState(error, 1, "one", "first", 11);

    CBaseException other(10021017, "Bad crix file", 77, "reader");
    error.CopyFrom(&other);
    ExpectState(error, 10021017, "Bad crix file", "reader", 77);
    ExpectState(other, 10021017, "Bad crix file", "reader", 77);
}

// Bool() runs every test twice, and the lambda replaces the numeric suffixes with readable names.
INSTANTIATE_TEST_SUITE_P(ExceptionAndThreadObject, ErrorObjectTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "ThreadObject" : "CBaseException"; });

TEST(CBaseException, ConstructsFromAnotherErrorObjectAndCopies)
{
    GetKeltoException()->SetError(10031001, "host could not open", 55, "host_module");
    const CBaseException from_host(*GetKeltoException());
    CBaseException copy(from_host);
    ExpectState(copy, 10031001, "host could not open", "host_module", 55);

    // Starts with four different values, so the assignment has to overwrite each of them.
    CBaseException assigned(1, "x", 2, "y");
    assigned = copy;
    ExpectState(assigned, 10031001, "host could not open", "host_module", 55);
    // The copy owns its texts.
    copy.SetError(0, "changed", 0, "changed");
    ExpectState(assigned, 10031001, "host could not open", "host_module", 55);
}

TEST(RaiseError, FormatsTheMessageAndRecordsModuleAndLine)
{
    try
    {
        // FAIL returns from the test and so never reaches the catch block. An exception of another
        // type would escape it and fail the test.
        Zentro::RaiseError("CliprowImporter", 42, 10021008, "not expected prop id : %d", 7);
        FAIL() << "nothing raised";
    }
    catch (CBaseException& e)
    {
        ExpectState(e, 10021008, "not expected prop id : 7", "CliprowImporter", 42);
    }
}

TEST(RaiseHostErrorOr, PassesTheHostsErrorOrRaisesItsOwn)
{
    // An error already pending on the thread wins: code 10031003 with its own module and line
    // comes out, and the arguments of the call are not used.
    GetKeltoException()->SetError(10031003, "no decoder", 9, "host");
    try
    {
        Zentro::RaiseHostErrorOr("CliprowImporter", 1, 10021008,
                                 "Can't create IAVSource from file");
        FAIL() << "nothing raised";
    }
    catch (CBaseException& e)
    {
        ExpectState(e, 10031003, "no decoder", "host", 9);
    }

    GetKeltoException()->ClearError();
    try
    {
        Zentro::RaiseHostErrorOr("CliprowImporter", 3, 10021008,
                                 "can not create importer by file:%s", "a.mp4");
        FAIL() << "nothing raised";
    }
    catch (CBaseException& e)
    {
        ExpectState(e, 10021008, "can not create importer by file:a.mp4", "CliprowImporter", 3);
    }
}

struct GuardCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*raise)();
    uint32_t code;
    const char* message;
    const char* file; // module recorded
    uint32_t line;
};

constexpr uint32_t kGuardLine = 500;

// A CBaseException keeps its own code, text, module and line. A standard exception gets 10021015
// with its what() text, and anything else 10021008 with a fixed text; both are recorded at the
// guard's module and line.
const GuardCase kGuardCases[] = {
    {"CBaseException", [] { throw CBaseException(10021000, "Bad item index", 17, "raiser"); },
     10021000, "Bad item index", "raiser", 17},
    {"bad_alloc", [] { throw std::bad_alloc(); }, 10021015, std::bad_alloc().what(), "guard_module",
     kGuardLine},
    {"runtime_error", [] { throw std::runtime_error("disk on fire"); }, 10021015, "disk on fire",
     "guard_module", kGuardLine},
    {"int", [] { throw 7; }, 10021008, "Unknown exception", "guard_module", kGuardLine},
};

TEST(Guard, RecordsEachKindOfExceptionAndReturnsTheFailureValue)
{
    for (const GuardCase& c : kGuardCases)
    {
        // Seeding before each guarded call makes the checks depend on what that call records, not
        // on the previous case.
        SeedThreadError();
        const int32_t result = Zentro::Guarded(-1, "guard_module", kGuardLine,
                                               [&]() -> int32_t
                                               {
                                                   c.raise();
                                                   // Reached only if raise returns; 5 differs from the
                                                   // failure value -1, so the two outcomes can't be
                                                   // confused.
                                                   return 5;
                                               });
        EXPECT_EQ(result, -1) << c.name;
        const ThreadErrorState state = ThreadError();
        EXPECT_EQ(state.code, c.code) << c.name;
        EXPECT_EQ(state.message, c.message) << c.name;
        EXPECT_EQ(state.file, c.file) << c.name;
        EXPECT_EQ(state.line, c.line) << c.name;

        // Without this second seed the code left by Guarded would satisfy the check even if
        // GuardedVoid recorded nothing.
        SeedThreadError();
        Zentro::GuardedVoid("guard_module", kGuardLine, c.raise);
        EXPECT_EQ(ThreadError().code, c.code) << c.name << " (no result)";
    }
}

TEST(Guard, SuccessReturnsTheResultAndLeavesAnEarlierError)
{
    SeedThreadError();
    // The failure value 0.0 also makes the result type double, and it differs from the 2.5
    // expected on success.
    EXPECT_EQ(Zentro::Guarded(0.0, "m", 1, [] { return 2.5; }), 2.5);
    bool ran = false;
    Zentro::GuardedVoid("m", 1, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // The seed must survive both calls: a guard that succeeds does not clear an error recorded
    // before it.
    EXPECT_TRUE(ThreadErrorIsSeed());
}

} // namespace
} // namespace cliprow_test
