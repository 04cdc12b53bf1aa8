// Staging in the caller's command buffer and the cut into WritePrinter calls.
#include "cmnd_test_support.h"

namespace cmnd_test {
namespace {

// Each test gets a fresh job enabled with no printer handle over the shared command buffer. The
// tests read sink_.calls and sink_.attempts as the record of output calls, and read the job's own
// fields through the cmnd::ExtPDEV cast.
class CommandOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dm_ = PlainDevMode();
        job_ = static_cast<cmnd::ExtPDEV*>(CmndEnableExtPDEV(&dm_.dm, nullptr, buffer_.data()));
        ASSERT_NE(job_, nullptr);
    }
    void TearDown() override { CmndDisableExtPDEV(job_); }

    // Bytes vary with their index, so a lost or reordered run shows in the stream comparison. i *
    // 7 repeats every 256 bytes, and i >> 11 shifts that cycle every 2048: seed 1 gives 1 at index
    // 0 but 2 at index 2048.
    Bytes Pattern(size_t n, BYTE seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(seed + i * 7 + (i >> 11));
        return b;
    }
    // The byte count of each recorded output call, in call order.
    std::vector<size_t> Sizes() const {
        std::vector<size_t> sizes;
        for (const Bytes& c : sink_.calls) sizes.push_back(c.size());
        return sizes;
    }

    Sink sink_;
    Capture capture_{sink_};
    DriverDevMode dm_{};
    // Inline static, so one buffer of COMMAND_BUFFER_SIZE is allocated once and handed to every
    // job these tests enable.
    inline static Bytes buffer_ = Bytes(COMMAND_BUFFER_SIZE);
    cmnd::ExtPDEV* job_ = nullptr;
};

// staged is appended first and must stay staged. length is the second append. writes are the call
// sizes the second append causes, and stagedAfter is what bufferUsed holds afterwards.
struct AppendCase {
    const char* name;
    DWORD staged;
    DWORD length;
    std::vector<size_t> writes;
    DWORD stagedAfter;
};

class CommandAppend : public CommandOutput, public ::testing::WithParamInterface<AppendCase> {};

// The cases imply a buffer of 0x20FFFF bytes. HugeIntoEmpty writes 0x900000 as four full chunks
// plus 0x900000 - 4 * 0x20FFFF = 0xC0004 and stages nothing. After staged bytes are flushed,
// 0x84000 goes out in one call, while 0x83FFF stays staged.
TEST_P(CommandAppend, WritesAndStagesAsTheBufferAllows) {
    const AppendCase& c = GetParam();
    Bytes first = Pattern(c.staged, 1), second = Pattern(c.length, 99);
    ASSERT_TRUE(cmnd::AppendToCommandBuffer(job_, first.data(), c.staged));
    ASSERT_TRUE(sink_.calls.empty());
    ASSERT_TRUE(cmnd::AppendToCommandBuffer(job_, second.data(), c.length));
    EXPECT_EQ(Sizes(), c.writes);
    EXPECT_EQ(job_->bufferUsed, c.stagedAfter);
    // appendPos must always point just past the staged bytes.
    EXPECT_EQ(job_->appendPos, job_->commandBuffer + job_->bufferUsed);
    // Nothing is lost or reordered once the rest is flushed.
    ASSERT_TRUE(cmnd::FlushCommandBuffer(job_));
    // The expected stream is both appends in order, so direct writes and flushed staged bytes must
    // interleave without gaps.
    Bytes all = first;
    Append(all, second);
    EXPECT_TRUE(sink_.Stream() == all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandAppend,
    ::testing::Values(AppendCase{"ExactFreeSpace", 0x100000, 0x10FFFF, {}, 0x20FFFF},
                      AppendCase{"OneByteIntoFull", 0x20FFFF, 1, {0x20FFFF}, 1},
                      AppendCase{"HugeIntoEmpty", 0, 0x900000, {0x20FFFF, 0x20FFFF, 0x20FFFF, 0x20FFFF, 0xC0004}, 0},
                      AppendCase{"LargeLeavesTail", 0, 0x210FFF, {0x20FFFF}, 0x1000},
                      AppendCase{"LargeAfterStaged", 0x1F0000, 0x84000, {0x1F0000, 0x84000}, 0},
                      AppendCase{"JustUnderLargeAfterStaged", 0x1F0000, 0x83FFF, {0x1F0000}, 0x83FFF},
                      AppendCase{"Nothing", 0x10, 0, {}, 0x10}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty flush succeeds without any attempt reaching the sink.
TEST_F(CommandOutput, FlushWithNothingStagedMakesNoCall) {
    EXPECT_TRUE(cmnd::FlushCommandBuffer(job_));
    EXPECT_EQ(sink_.attempts, 0);
}

struct FailureCase {
    const char* name;
    bool shortWrite;
};

class CommandOutputFailure : public CommandOutput, public ::testing::WithParamInterface<FailureCase> {};

// The sink fails or shortens its first call. The append only stages the 100 bytes, so that first
// call is the flush. Afterwards the job carries EXT_OUTPUT_FAILED and has dropped what was staged.
// Every later append, flush or row write then returns false without another attempt.
TEST_P(CommandOutputFailure, NoSuccessAfterAFailedOrShortWrite) {
    if (GetParam().shortWrite)
        sink_.shortOnCall = 1;
    else
        sink_.failOnCall = 1;
    Bytes data = Pattern(100, 3);
    ASSERT_TRUE(cmnd::AppendToCommandBuffer(job_, data.data(), 100));
    EXPECT_FALSE(cmnd::FlushCommandBuffer(job_));
    EXPECT_TRUE(job_->status & cmnd::EXT_OUTPUT_FAILED);
    EXPECT_EQ(job_->bufferUsed, 0u);
    // From now on nothing is written and nothing reports success.
    EXPECT_FALSE(cmnd::AppendToCommandBuffer(job_, data.data(), 100));
    EXPECT_EQ(job_->bufferUsed, 0u);
    EXPECT_FALSE(cmnd::FlushCommandBuffer(job_));
    // builderReady is set only around the row write, so the refusal here comes from the failure
    // state and not from the missing document covered by the last test.
    job_->builderReady = TRUE;
    EXPECT_FALSE(cmnd::WriteRowToSpooler(job_, data.data(), 10));
    job_->builderReady = FALSE;
    EXPECT_EQ(sink_.attempts, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandOutputFailure,
                         ::testing::Values(FailureCase{"Failed", false}, FailureCase{"Short", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One byte over the buffer is refused. A block of exactly the buffer's size is staged whole,
// filling bufferUsed without a write.
TEST_F(CommandOutput, BlocksLargerThanTheBufferAreRefused) {
    job_->builderReady = TRUE;
    Bytes big(COMMAND_BUFFER_SIZE + 1);
    EXPECT_FALSE(cmnd::PutBlock(job_, big.data(), static_cast<DWORD>(big.size())));
    EXPECT_TRUE(cmnd::PutBlock(job_, big.data(), COMMAND_BUFFER_SIZE));
    EXPECT_EQ(job_->bufferUsed, COMMAND_BUFFER_SIZE);
    job_->builderReady = FALSE;
}

// builderReady is still FALSE as enabled, so the row is refused before any output call.
TEST_F(CommandOutput, RowsNeverGoOutWithoutAStartedDocument) {
    Bytes row(8, 1);
    EXPECT_FALSE(cmnd::WriteRowToSpooler(job_, row.data(), 8));
    EXPECT_EQ(sink_.attempts, 0);
}

}  // namespace
}  // namespace cmnd_test
