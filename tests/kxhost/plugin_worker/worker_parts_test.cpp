#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "check_child.h"
#include "output_tail.h"
#include "plugin_worker.h"
#include "result_channel.h"
#include "work_in_flight.h"
#include "worker_frames.h"

namespace {

// The kept and the dropped bytes together must equal what was appended, however it was cut up.
TEST(BoundedTail, KeepsTheLastBytesWhateverThePieces)
{
    struct Case {
        const char* what;
        std::size_t limit;
        std::vector<std::string> pieces;
        std::string kept;
        unsigned long long dropped;
    };
    // In the last row eight single bytes pass a limit of 3: "fgh" stays and 5 are dropped. In the
    // row before it, "abcd" fills the limit of 4 alone, so both bytes of "xy" go.
    const Case cases[] = {
        {"nothing", 4, {}, "", 0},
        {"less than the limit", 4, {"ab"}, "ab", 0},
        {"exactly the limit in one piece", 4, {"abcd"}, "abcd", 0},
        {"exactly the limit in pieces", 4, {"ab", "cd"}, "abcd", 0},
        {"one byte more in one piece", 4, {"abcde"}, "bcde", 1},
        {"one byte more in pieces", 4, {"abcd", "e"}, "bcde", 1},
        {"a piece of exactly the limit after others", 4, {"xy", "abcd"}, "abcd", 2},
        {"many small pieces past twice the limit", 3, {"a", "b", "c", "d", "e", "f", "g", "h"}, "fgh", 5},
    };
    for (const Case& c : cases) {
        BoundedTail tail(c.limit);
        for (const std::string& piece : c.pieces) tail.append(piece.data(), piece.size());
        EXPECT_EQ(tail.text(), c.kept) << c.what;
        EXPECT_EQ(tail.dropped(), c.dropped) << c.what;
    }
}

// A cut trace is shown from a whole line on: the tail says whether what it
// keeps begins one, wherever the cut fell (in one large piece, at the erase
// of many small ones, or only in what text() leaves out).
TEST(BoundedTail, SaysWhetherWhatItKeepsBeginsALine)
{
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool startsALine;
    };
    const Case cases[] = {
        {"nothing dropped", {"ab"}, true},
        {"one piece cut after a line end", {"a\nbcd"}, true},
        {"one piece cut inside a line", {"ab\ncd"}, false},
        {"a piece of the limit after a line end", {"x\n", "abc"}, true},
        {"a piece of the limit after a partial line", {"xy", "abc"}, false},
        {"small pieces erased after a line end", {"a", "b", "c", "\n", "e", "f", "g"}, true},
        {"small pieces erased inside a line", {"a", "b", "c", "d", "e", "f", "g"}, false},
        {"over the limit before any erase, after a line end", {"a\n", "bc", "d"}, true},
        {"over the limit before any erase, inside a line", {"ab\n", "c"}, false},
    };
    for (const Case& c : cases) {
        BoundedTail tail(3);
        for (const std::string& piece : c.pieces) tail.append(piece.data(), piece.size());
        EXPECT_EQ(tail.keptStartsALine(), c.startsALine) << c.what << ": kept \"" << tail.text() << "\"";
    }
}

// What a worker printed last is quoted inside a one-line message: no line
// end of either kind may come with it, and trailing empty lines are not it.
TEST(LastLine, IsTheLastLineThatIsNotEmptyWithoutItsEnd)
{
    struct Case {
        const char* text;
        const char* last;
    };
    const Case cases[] = {
        {"", ""},
        {"\n", ""},
        {"\r\n\r\n", ""},
        {"only", "only"},
        {"only\n", "only"},
        {"only\r\n", "only"},
        {"first\nlast", "last"},
        {"first\nlast\n", "last"},
        {"first\r\nlast\r\n", "last"},
        {"first\nlast\n\n\n", "last"},
        {"first\nlast\r\n\r\n", "last"},
        {"a\rb\n", "a\rb"},
        {"\nlast", "last"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lastLineOf(c.text), c.last) << "text: " << ::testing::PrintToString(std::string(c.text));
}

TEST(FrameReader, TakesFramesSplitAnywhere)
{
    const std::uint64_t token = 0x1122334455667788ull;
    const std::string stream =
        encodeFrame(token, 7, "first") + encodeFrame(token, 8, "") + encodeFrame(token, 9, std::string(70000, 'x'));
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{17}, stream.size()}) {
        FrameReader reader(token);
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
            Frame frame;
            while (reader.next(frame)) frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), 3u) << "pieces of " << piece;
        EXPECT_EQ(frames[0].kind, 7u);
        EXPECT_EQ(frames[0].payload, "first");
        EXPECT_EQ(frames[1].payload, "");
        EXPECT_EQ(frames[2].payload.size(), 70000u);
        EXPECT_FALSE(reader.broken());
    }
}

TEST(FrameReader, AFrameWithAnotherTokenOrTooLongBreaksTheStream)
{
    FrameReader reader(42);
    // The frame is complete and only its token is wrong, 43 for 42. next returns false for a frame
    // not yet whole as well; broken tells the two apart.
    const std::string forged = encodeFrame(43, 1, "pass");
    reader.feed(forged.data(), forged.size());
    Frame frame;
    EXPECT_FALSE(reader.next(frame));
    EXPECT_TRUE(reader.broken());

    FrameReader greedy(42);
    std::string huge = encodeFrame(42, 1, "");
    // The reader must refuse on the length alone, before it waits or makes room for such a
    // payload.
    huge[12] = huge[13] = huge[14] = huge[15] = '\xff';  // a length of 4 GiB - 1
    greedy.feed(huge.data(), huge.size());
    EXPECT_FALSE(greedy.next(frame));
    EXPECT_TRUE(greedy.broken());

    // The worker learns the token from kxhost's first frame.
    FrameReader learner(FrameReader::kAnyToken);
    const std::string hello = encodeFrame(99, 1, "") + encodeFrame(99, 2, "x");
    learner.feed(hello.data(), hello.size());
    EXPECT_TRUE(learner.next(frame));
    EXPECT_TRUE(learner.next(frame));
    // The token taken from the first frame, 99, is the one the second was accepted with.
    EXPECT_EQ(learner.token(), 99u);
}

// A header whose length field says `length`, whatever payload follows.
std::string frameHeader(std::uint64_t token, std::uint32_t kind, std::uint32_t length)
{
    std::string header = encodeFrame(token, kind, "");
    for (int i = 0; i < 4; ++i) header[12 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return header;
}

// The longest payload is a frame; one byte more breaks the stream from the
// header alone, before any of the payload has come (kxhost must not wait
// for, or keep, what a forged length announces).
TEST(FrameReader, TheLongestPayloadIsAFrameAndOneByteMoreBreaksTheStream)
{
    struct Case {
        const char* what;
        std::uint32_t length;
        bool frame;
    };
    const Case cases[] = {
        {"one byte under the limit", kLongestFramePayload - 1, true},
        {"exactly the limit", kLongestFramePayload, true},
        {"one byte over the limit", kLongestFramePayload + 1, false},
        {"the largest length field", 0xffffffffu, false},
    };
    for (const Case& c : cases) {
        FrameReader reader(42);
        const std::string header = frameHeader(42, 5, c.length);
        reader.feed(header.data(), header.size());
        Frame frame;
        EXPECT_FALSE(reader.next(frame)) << c.what << ": a frame before its payload";
        EXPECT_EQ(reader.broken(), !c.frame) << c.what << ": from the header alone";
        if (!c.frame) continue;
        const std::string payload(c.length, 'p');
        reader.feed(payload.data(), payload.size() - 1);
        EXPECT_FALSE(reader.next(frame)) << c.what << ": a frame one byte short";
        const std::string rest = "q" + encodeFrame(42, 6, "after");
        reader.feed(rest.data(), rest.size());
        ASSERT_TRUE(reader.next(frame)) << c.what;
        EXPECT_EQ(frame.kind, 5u) << c.what;
        EXPECT_EQ(frame.payload.size(), c.length) << c.what;
        EXPECT_EQ(frame.payload.back(), 'q') << c.what;
        ASSERT_TRUE(reader.next(frame)) << c.what << ": the frame after it";
        EXPECT_EQ(frame.payload, "after") << c.what;
        EXPECT_FALSE(reader.broken()) << c.what;
    }
}

// The token of every frame must be the reader's, the first one a worker's
// reader learns included; once broken, a stream stays broken, and a header
// not yet whole is neither a frame nor a break.
TEST(FrameReader, EveryFrameMustCarryTheToken)
{
    struct Case {
        const char* what;
        std::uint64_t readerToken;
        std::vector<std::uint64_t> tokens;  // of the frames sent, in order
        std::size_t taken;                  // frames taken before the stream broke, or all
        bool broken;
    };
    const std::uint64_t t = 0x8877665544332211ull;
    const Case cases[] = {
        {"all with the token", t, {t, t, t}, 3, false},
        {"the first with another", t, {t ^ 1, t}, 0, true},
        {"a later one with another", t, {t, t, t ^ (1ull << 63), t}, 2, true},
        {"another in the low byte only", t, {t, t + 1}, 1, true},
        {"a learner takes the first frame's token", FrameReader::kAnyToken, {t, t}, 2, false},
        {"a learner then refuses another", FrameReader::kAnyToken, {t, t - 1, t}, 1, true},
        {"a reader with a token refuses none", t, {FrameReader::kAnyToken, t}, 0, true},
    };
    for (const Case& c : cases) {
        FrameReader reader(c.readerToken);
        std::string stream;
        for (std::uint64_t token : c.tokens) stream += encodeFrame(token, 3, "abc");
        reader.feed(stream.data(), stream.size());
        std::size_t taken = 0;
        Frame frame;
        while (reader.next(frame)) ++taken;
        EXPECT_EQ(taken, c.taken) << c.what;
        EXPECT_EQ(reader.broken(), c.broken) << c.what;
        if (!c.broken) {
            EXPECT_EQ(reader.token(), t) << c.what;
        }
        // More frames with the right token change nothing once broken.
        const std::string more = encodeFrame(t, 3, "abc");
        reader.feed(more.data(), more.size());
        EXPECT_EQ(reader.next(frame), !c.broken) << c.what;
    }
    // Fifteen bytes of a header: no frame yet, and not broken, whatever
    // they hold.
    FrameReader reader(t);
    const std::string header = frameHeader(t ^ 1, 3, 0xffffffffu);
    reader.feed(header.data(), kFrameHeaderBytes - 1);
    Frame frame;
    EXPECT_FALSE(reader.next(frame));
    EXPECT_FALSE(reader.broken());
    EXPECT_EQ(reader.pendingBytes(), kFrameHeaderBytes - 1);
    reader.feed(header.data() + kFrameHeaderBytes - 1, 1);
    EXPECT_FALSE(reader.next(frame));
    EXPECT_TRUE(reader.broken());
}

TEST(PayloadReader, ReadingPastTheEndGivesZeroAndNotOk)
{
    // Values come back in the order they were written. -0.25 is exact in binary, so it can be
    // compared for equality.
    const std::string bytes = PayloadWriter().u32(5).f64(-0.25).text("abc").bytes();
    PayloadReader reader(bytes);
    EXPECT_EQ(reader.u32(), 5u);
    EXPECT_EQ(reader.f64(), -0.25);
    EXPECT_EQ(reader.text(), "abc");
    EXPECT_TRUE(reader.ok());
    // Nothing is left for these 8 bytes: the reader gives 0 and turns ok false, so a caller must
    // ask ok before it trusts a 0.
    EXPECT_EQ(reader.u64(), 0u);
    EXPECT_FALSE(reader.ok());
}

TEST(ResultChannelReader, AVerdictSplitAcrossReadsCountsOnce)
{
    // After the marker come the token, the process number, the kind and the detail, up to the
    // line's end.
    const std::string verdict = std::string(kVerdictMarker) + "0123456789abcdef 77 fail the module said no\n";
    const std::string stream = "  host->module  evaluate\n" + verdict;
    // Tries each piece size from one byte to the whole stream, so the marker, the token and the
    // line's end are each cut at some point.
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        ResultChannelReader reader("0123456789abcdef", 77);
        bool done = false;
        for (std::size_t at = 0; at < stream.size() && !done; at += piece) {
            done = reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
        }
        ASSERT_TRUE(reader.hasVerdict()) << "pieces of " << piece;
        EXPECT_EQ(reader.kind(), VerdictKind::Fail);
        EXPECT_EQ(reader.detail(), "the module said no");
        // The trace keeps the text before the verdict line and nothing of the marker, even when
        // the marker arrived in parts.
        EXPECT_EQ(reader.trace(), "  host->module  evaluate\n");
    }
}

TEST(ResultChannelReader, AVerdictOfAnotherProcessOrTokenIsNotTaken)
{
    ResultChannelReader reader("0123456789abcdef", 77);
    const std::string wrongProcess = std::string(kVerdictMarker) + "0123456789abcdef 78 pass\n";
    const std::string wrongToken = std::string(kVerdictMarker) + "0123456789abcdee 77 pass\n";
    reader.feed(wrongProcess.data(), wrongProcess.size());
    reader.feed(wrongToken.data(), wrongToken.size());
    EXPECT_FALSE(reader.hasVerdict());
}

// A trace of `lines` (each a whole line with its end) fed to a reader as
// it would come, then the reader's trace.
std::string traceOf(const std::vector<std::string>& lines)
{
    ResultChannelReader reader("0123456789abcdef", 77);
    for (const std::string& line : lines) reader.feed(line.data(), line.size());
    return reader.trace();
}

// Lines of `length` bytes with their end, each told apart by its number.
std::vector<std::string> traceLines(std::size_t count, std::size_t length, std::size_t firstLength = 0)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = "  line " + std::to_string(i) + " ";
        line.resize((i == 0 && firstLength != 0 ? firstLength : length) - 1, 'x');
        lines.push_back(line + '\n');
    }
    return lines;
}

// What a cut trace must be, wherever the bound falls: one line saying so,
// then the end of the trace from the start of a line on, whole lines only
// (no empty one), losing at most one line more than the bound asks.
void expectACutAtALine(const std::vector<std::string>& lines, const char* where)
{
    std::string full;
    std::size_t longest = 0;
    for (const std::string& line : lines) {
        full += line;
        longest = std::max(longest, line.size());
    }
    ASSERT_GT(full.size(), kTraceTailBytes) << where;
    const std::string trace = traceOf(lines);
    const std::string opening = "  ... (";
    ASSERT_EQ(trace.compare(0, opening.size(), opening), 0) << where << ": " << trace.substr(0, 80);
    const std::size_t headerEnd = trace.find('\n');
    ASSERT_NE(headerEnd, std::string::npos) << where;
    const std::string header = trace.substr(0, headerEnd + 1);
    EXPECT_NE(header.find(" bytes of trace left out)\n"), std::string::npos) << where << ": " << header;
    const std::string body = trace.substr(headerEnd + 1);
    ASSERT_FALSE(body.empty()) << where;
    ASSERT_LE(body.size(), kTraceTailBytes) << where;
    EXPECT_GE(body.size() + longest, kTraceTailBytes) << where;
    ASSERT_EQ(full.compare(full.size() - body.size(), body.size(), body), 0) << where << ": not the trace's end";
    EXPECT_EQ(full[full.size() - body.size() - 1], '\n') << where << ": starts inside a line: " << body.substr(0, 40);
    EXPECT_EQ(body.compare(0, 2, "  "), 0) << where << ": " << body.substr(0, 40);
    EXPECT_EQ(body.find("\n\n"), std::string::npos) << where << ": an empty line";
    EXPECT_EQ(body.back(), '\n') << where;
    EXPECT_EQ(body.substr(body.size() - lines.back().size()), lines.back()) << where << ": the last line is not last";
    // The count is of every byte not shown, and a line the bound did not cut
    // is shown.
    EXPECT_EQ(header, "  ... (" + std::to_string(full.size() - body.size()) + " bytes of trace left out)\n") << where;
    if (full[full.size() - kTraceTailBytes - 1] == '\n') {
        EXPECT_EQ(body.size(), kTraceTailBytes) << where;
    }
}

// A line of the channel is kept up to kLongestChannelLine bytes; the rest
// of a longer one is dropped up to its end, and the next line is whole. The
// shown line is cut shorter still, but says the size that was kept.
TEST(ResultChannelReader, ALineIsKeptUpToItsBound)
{
    struct Case {
        const char* what;
        std::size_t length;  // without the line end
        std::size_t kept;
    };
    const Case cases[] = {
        {"one byte under the bound", kLongestChannelLine - 1, kLongestChannelLine - 1},
        {"exactly the bound", kLongestChannelLine, kLongestChannelLine},
        {"one byte over", kLongestChannelLine + 1, kLongestChannelLine},
        {"far over", 3 * kLongestChannelLine, kLongestChannelLine},
    };
    for (const Case& c : cases) {
        ResultChannelReader reader("0123456789abcdef", 77);
        const std::string line = "  " + std::string(c.length - 2, 'l') + "\n  next\n";
        reader.feed(line.data(), line.size());
        const std::string expected =
            "  " + std::string(1998, 'l') + "... (" + std::to_string(c.kept) + " bytes)\n  next\n";
        EXPECT_EQ(reader.trace(), expected) << c.what;
    }
    // A verdict at the end of a line of exactly the bound is still the
    // verdict; one whose line runs a byte past it keeps all but that byte.
    const std::string head = std::string(kVerdictMarker) + "0123456789abcdef 77 fail ";
    for (std::size_t over : {std::size_t{0}, std::size_t{1}}) {
        ResultChannelReader reader("0123456789abcdef", 77);
        const std::string detail(kLongestChannelLine - head.size() + over, 'd');
        const std::string line = head + detail + "\n";
        EXPECT_TRUE(reader.feed(line.data(), line.size())) << "over by " << over;
        EXPECT_EQ(reader.kind(), VerdictKind::Fail) << "over by " << over;
        EXPECT_EQ(reader.detail(),
                  std::string(2000, 'd') + "... (" + std::to_string(kLongestChannelLine - head.size()) + " bytes)")
            << "over by " << over;
    }
}

TEST(ResultChannelReader, ATraceWithinTheBoundIsKeptWhole)
{
    // 64-byte lines fill the bound exactly.
    const std::vector<std::string> lines = traceLines(kTraceTailBytes / 64, 64);
    std::string full;
    for (const std::string& line : lines) full += line;
    ASSERT_EQ(full.size(), kTraceTailBytes);
    EXPECT_EQ(traceOf(lines), full);
}

TEST(ResultChannelReader, ACutTraceStartsAtAWholeLineWhereverTheBoundFalls)
{
    // The bound falls exactly at a line's end.
    expectACutAtALine(traceLines(kTraceTailBytes / 64 + 3, 64), "at a line end");
    // ... inside a line.
    expectACutAtALine(traceLines(kTraceTailBytes / 100 + 3, 100), "mid-line");
    // ... one byte into the first line: the trace is over the bound by one.
    expectACutAtALine(traceLines(kTraceTailBytes / 64, 64, 65), "over by one");
    // ... one byte before the first line's end.
    expectACutAtALine(traceLines(kTraceTailBytes / 64, 64, 127), "one byte before a line end");
}

#if !defined(_WIN32)
// The verdict is written last and flushed; when that flush fails (a full
// device), the child says so in its status instead of passing silently.
TEST(CheckChild, AVerdictWhoseFlushFailsIsASystemFailure)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const int status = runCheckHere("no-such-check", "/nonexistent.p", false, full, "0123456789abcdef");
    std::fclose(full);
    EXPECT_EQ(status, 3);
}
#endif

TEST(WorkInFlight, NamesTheCrashedItemElseTheLowestInFlight)
{
    WorkInFlight notes;
    // Sets the state in which no item is in flight and none has crashed, for which failedItem
    // gives -1.
    notes.clear();
    EXPECT_EQ(notes.failedItem(), -1);
    // With 40 and 12 in flight and no crash noted, the lower item is named. Once crashedAt holds
    // 40, that wins over the lower 12.
    notes.slots[3].item.store(40);
    notes.slots[1].item.store(12);
    EXPECT_EQ(notes.failedItem(), 12);
    notes.crashedAt.store(40);
    EXPECT_EQ(notes.failedItem(), 40);
}

TEST(WorkerEnd, SaysHowTheWorkerEnded)
{
    struct Case {
        WorkerEnd end;
        const char* words;
    };
    // Exit status 0 is reported as an end too, since a worker should not exit on its own. Of the
    // signals, 5 counts as a crash and 15 as an ended process. The exception rows run on every
    // platform.
    const Case cases[] = {
        {{WorkerEnd::How::Exited, 0}, "the plug-in ended the process (exit status 0)"},
        {{WorkerEnd::How::Exception, 0xC0000409ul}, "the module crashed (exception 0xC0000409, fast fail)"},
        {{WorkerEnd::How::Exception, 0xC00000FDul}, "the module crashed (exception 0xC00000FD, stack overflow)"},
#if !defined(_WIN32)
        {{WorkerEnd::How::Signalled, 5}, "the module crashed (SIGTRAP, trace or breakpoint trap)"},
        {{WorkerEnd::How::Signalled, 15}, "the plug-in ended the process (SIGTERM, termination)"},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(describeWorkerEnd(c.end), c.words);
}

}  // namespace
