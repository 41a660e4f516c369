// File runs: naming, the overwrite question, failures, and what carries over between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "test_support.h"
#include "text_reader.h"
#include "file_bytes.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

using test_files::ReadAll;
using test_files::WriteAll;

// Runs the engine on real files in a temporary folder and checks what is left behind: the result,
// the messages and questions the host received, the bytes of the CLS file and the names in the
// folder. Fixture tests write a tape, set a job, call Run and compare; the folder listing also
// reveals a leftover temporary file. Tests without the fixture convert in memory, some keeping one
// engine over several conversions to see which state carries over. The last test joins both ways
// by comparing the file, pipe and in-memory output of one large tape.
class FileRun : public CTempFolderTest {
protected:
    FileRun() : CTempFolderTest("run") {}
    // A job for the tape `name` in the test folder.
    void Job(CRecoder& engine, const std::string& name) { engine.SetJob(MakeJob((dir / name).string())); }
    // Sorted because a directory iterator gives no fixed order. Upper case sorts before lower
    // case, so PROG.UP comes before PROG.cls in the expected lists. Folders are listed too.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileRun, WritesBesideTheSourceAndReports) {
    WriteAll(dir / "PROG.UP", "G1X1000F4650\r\n");
    RecordingHost host;
    CRecoder engine(&host);
    Job(engine, "PROG.UP");
    EXPECT_EQ(engine.Run(), RunResult::Converted);
    const std::string out = (dir / "PROG.cls").string();
    // X1000 on the tape is 10.0000 in the CLS, and F4650 becomes a feed of 500. Tool 1 is loaded
    // although the tape names none, and the last record has no line end.
    EXPECT_EQ(ReadAll(dir / "PROG.cls"),
              "TOOL PATH/PROG.UP\r\nPAINT/PATH\r\nPAINT/TOOL,FULL,1\r\nPAINT/COLOR,4\r\n"
              "LOAD/TOOL,1,ADJUST,1\r\nFROM/0.0000,0.0000,0.0000\r\nSPINDL/RPM,1260,CLW,RANGE,2\r\n"
              "GOTO/0.0000,0.0000,0.0000\r\nFEDRAT/500.0000\r\nGOTO/10.0000,0.0000,0.0000\r\n"
              "SPINDL/OFF\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Файл [ " + out + " ] записан на диск\nПреобразование завершено");
    EXPECT_EQ(host.messages[0].kind, MessageKind::Information);
    // Nothing stood at the output path, so there was nothing to ask about.
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"PROG.UP", "PROG.cls"}));
}

// Works on path strings alone; no file has to exist. The output is the source's folder, the job's
// file title and .cls, so a title such as A.B keeps its inner dot.
TEST_F(FileRun, OutputPathNaming) {
    CRecoder engine;
    struct Case {
        std::string path, title, output;
    } cases[] = {
        {"PROG.UP", "PROG", "PROG.cls"},  // no folder: the current one, beside the source
#ifdef _WIN32
        // Either separator ends the folder; the output is joined with a backslash.
        {"/work/UP/PROG.UP", "PROG", "/work/UP\\PROG.cls"},
        {"/PROG.UP", "PROG", "\\PROG.cls"},
        {"C:\\Work\\UP\\A.B.UP", "A.B", "C:\\Work\\UP\\A.B.cls"},
        {"C:\\PROG.UP", "PROG", "C:\\PROG.cls"},
        {"\\\\server\\share\\PROG.UP", "PROG", "\\\\server\\share\\PROG.cls"},
        {"C:\\Work/UP\\PROG.UP", "PROG", "C:\\Work/UP\\PROG.cls"},
#else
        {"/work/UP/PROG.UP", "PROG", "/work/UP/PROG.cls"},
        {"/work/UP/A.B.UP", "A.B", "/work/UP/A.B.cls"},
        {"/PROG.UP", "PROG", "/PROG.cls"},
#endif
    };
    for (const Case& c : cases) {
        {
            // The job is copied, changed and set as a whole, which keeps the fields this case does
            // not touch.
            CRecoderJob job = engine.Job();
            job.source = c.path;
            job.fileTitle = c.title;
            engine.SetJob(job);
        }
        EXPECT_EQ(engine.OutputPath(), c.output) << c.path;
    }
    {
        CRecoderJob job = engine.Job();
        // An explicit output wins over the name derived from the source and title that the last
        // case left in the job.
        job.output = "/elsewhere/out.cls";
        engine.SetJob(job);
    }
    EXPECT_EQ(engine.OutputPath(), "/elsewhere/out.cls");
}

TEST_F(FileRun, SourceNotFound) {
    // An empty path, a missing file and an existing folder all count as a source that is not
    // found, and each message quotes the path as it was given.
    for (const std::string& path : {std::string(""), (dir / "missing.up").string(), dir.string()}) {
        RecordingHost host;
        CRecoder engine(&host);
        {
            CRecoderJob job = engine.Job();
            job.source = path;
            job.fileTitle = "missing";
            engine.SetJob(job);
        }
        EXPECT_EQ(engine.Run(), RunResult::SourceNotFound) << path;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Файл Данных\n [ " + path + " ] \n\t не найден !");
        EXPECT_EQ(host.messages[0].kind, MessageKind::Information);
    }
    // A run that finds no source must not create an output or a temporary file either.
    EXPECT_TRUE(Files().empty());
}

TEST_F(FileRun, OverwriteQuestion) {
    WriteAll(dir / "PROG.UP", "X100\n");
    for (const bool answer : {false, true}) {
        // Written anew for each answer, so that both passes start from the same earlier file.
        WriteAll(dir / "PROG.cls", "earlier output");
        // The argument is the reply this host gives to a yes-or-no question.
        RecordingHost host(answer);
        CRecoder engine(&host);
        Job(engine, "PROG.UP");
        EXPECT_EQ(engine.Run(), answer ? RunResult::Converted : RunResult::Declined);
        const std::string out = (dir / "PROG.cls").string();
        EXPECT_EQ(host.questions,
                  std::vector<std::string>{"Файл [ " + out + " ] \n уже существует \n Перезаписать существующий ?"});
        if (answer) {
            EXPECT_NE(ReadAll(dir / "PROG.cls").find("GOTO/1.0000,0.0000,0.0000"), std::string::npos);
            EXPECT_EQ(host.messages.size(), 1u);
        } else {
            // Declining is silent: the earlier file keeps its bytes and the host gets no message.
            EXPECT_EQ(ReadAll(dir / "PROG.cls"), "earlier output");
            EXPECT_TRUE(host.messages.empty());
        }
        EXPECT_EQ(Files(), (std::vector<std::string>{"PROG.UP", "PROG.cls"}));
    }
}

// The job's policy decides without a question: Always replaces, Never keeps.
TEST_F(FileRun, OverwritePolicyOfTheJob) {
    WriteAll(dir / "PROG.UP", "X100\n");
    for (const OverwritePolicy policy : {OverwritePolicy::Always, OverwritePolicy::Never}) {
        WriteAll(dir / "PROG.cls", "earlier output");
        // This host would answer no, so a run under Always that still asked could not end as
        // Converted.
        RecordingHost host(false);
        CRecoder engine(&host);
        engine.SetJob(MakeJob((dir / "PROG.UP").string(), {}, {}, policy));
        const bool always = policy == OverwritePolicy::Always;
        // Keeping the file by policy has its own result, Kept, apart from the Declined of a user
        // who said no.
        EXPECT_EQ(engine.Run(), always ? RunResult::Converted : RunResult::Kept);
        EXPECT_TRUE(host.questions.empty());
        // The file must hold the earlier text exactly when the policy is Never; one comparison
        // covers both passes.
        EXPECT_EQ(ReadAll(dir / "PROG.cls") == "earlier output", !always);
        EXPECT_EQ(host.messages.size(), always ? 1u : 0u);
        EXPECT_EQ(Files(), (std::vector<std::string>{"PROG.UP", "PROG.cls"}));
    }
}

// Every message has an id and a severity apart from its box: the warnings are
// what makes the CLS differ from the tape, the errors what leaves no CLS.
TEST_F(FileRun, MessagesHaveIdsAndSeverities) {
    fs::create_directories(dir / "ro.cls");  // a folder where the output should go
    struct Case {
        const char* name;
        const char* tape;  // nullptr: no source at all
        const char* file;
        MessageId id;
        Severity severity;
        MessageKind box;
        // The source line the message belongs to, counted from 1; 0 for errors about a file as a
        // whole.
        std::uint64_t line;
    } cases[] = {
        {"full circle", "G17\nG2Z-500I1000\n", "t.up", MessageId::FullCircle, Severity::Warning,
         MessageKind::Information, 2},
        {"bad feed code", "X1\nF300\n", "t.up", MessageId::BadFeed, Severity::Warning, MessageKind::Information, 2},
        {"circular block without a plane", "G2X100Y100\n", "t.up", MessageId::UnknownPlane, Severity::Warning,
         MessageKind::Information, 1},
        {"the XZ plane's notice", "\nG18\n", "t.up", MessageId::Indramat, Severity::Warning,
         MessageKind::Information, 2},
        {"source not found", nullptr, "missing.up", MessageId::SourceNotFound, Severity::Error,
         MessageKind::Information, 0},
        {"cannot create", "X1\n", "ro.up", MessageId::CannotCreate, Severity::Error, MessageKind::Error, 0},
    };
    for (const Case& c : cases) {
        // The four warning cases share t.up, so from the second one on t.cls already exists and
        // the run has to get past the overwrite question to reach its message.
        if (c.tape != nullptr) WriteAll(dir / c.file, c.tape);
        RecordingHost host;
        CRecoder engine(&host);
        Job(engine, c.file);
        engine.Run();
        ASSERT_FALSE(host.messages.empty()) << c.name;
        // The first message is the one under test; for a warning, the message about the written
        // file comes after it.
        const RecordedMessage& m = host.messages.front();
        EXPECT_EQ(m.id, c.id) << c.name;
        EXPECT_EQ(m.severity, c.severity) << c.name;
        EXPECT_EQ(m.kind, c.box) << c.name;
        EXPECT_EQ(m.line, c.line) << c.name;
        // The run's success closes every run that wrote its file.
        if (c.severity == Severity::Warning) {
            EXPECT_EQ(host.messages.back().id, MessageId::Written) << c.name;
            EXPECT_EQ(host.messages.back().severity, Severity::Info) << c.name;
        }
    }
}

// A host that asks to stop ends the run as not converted: the earlier CLS file
// stays as it was and no temporary file is left, whenever the stop comes. A
// host that watches the blocks is asked after every block; any other each time
// the reader has taken more of the source, here one buffer of five.
TEST_F(FileRun, StopAskedByTheHost) {
    const std::string block = "G1X100Y-100F4650\n";
    class CStoppingHost final : public RecordingHost {
    public:
        CStoppingHost(int after, bool watchesBlocks) : m_after(after), m_watchesBlocks(watchesBlocks) {}
        // With m_after = 3 the calls return true, true, false, so the value of m_after is the
        // number of the call that asks to stop.
        bool OnProgress(std::uint64_t bytesRead, std::uint64_t) override {
            // Never back; without block events, never the same figure twice.
            if (m_watchesBlocks) {
                // Many blocks lie in one buffer, so the figure may stand still from one block to
                // the next.
                EXPECT_GE(bytesRead, m_lastRead);
            } else {
                EXPECT_GT(bytesRead, m_lastRead);
            }
            m_lastRead = bytesRead;
            return ++m_calls < m_after;
        }
        bool WantsBlockEvents() const override { return m_watchesBlocks; }
        int m_calls = 0;

    private:
        int m_after;
        bool m_watchesBlocks;
        std::uint64_t m_lastRead = 0;
    };
    struct Case {
        std::size_t blocks;
        bool watchesBlocks;
        int after;  // the call that asks to stop
    };
    // A block is 17 bytes. With a 64 KiB buffer the division gives 19275 blocks, or 327675 bytes,
    // 5 short of five full buffers. Rounding down keeps the tape from needing a sixth read.
    const std::size_t fiveBuffers = 5 * CTextReader::kBufferSize / block.size();
    // The cases reach from the first call to the last one, after block 2000 of 2000 or buffer 5 of
    // 5: a stop asked for when the whole source has been read still discards the output.
    for (const Case c : {Case{2000, true, 1}, Case{2000, true, 2}, Case{2000, true, 1000}, Case{2000, true, 2000},
                         Case{fiveBuffers, false, 1}, Case{fiveBuffers, false, 3}, Case{fiveBuffers, false, 5}}) {
        std::string tape;
        for (std::size_t i = 0; i < c.blocks; ++i) tape += block;
        WriteAll(dir / "PROG.UP", tape);
        WriteAll(dir / "PROG.cls", "earlier output");
        const std::string name = std::to_string(c.blocks) + (c.watchesBlocks ? " blocks watched, " : " blocks, ") +
                                 "stop at call " + std::to_string(c.after);
        CStoppingHost host(c.after, c.watchesBlocks);
        CRecoder engine(&host);
        Job(engine, "PROG.UP");
        EXPECT_EQ(engine.Run(), RunResult::Stopped) << name;
        // Exactly this many calls: once the host has asked to stop, it is not asked again.
        EXPECT_EQ(host.m_calls, c.after) << name;
        EXPECT_EQ(ReadAll(dir / "PROG.cls"), "earlier output") << name;
        // The host itself asked for the stop, so it is not told about it.
        EXPECT_TRUE(host.messages.empty()) << name;
        EXPECT_EQ(Files(), (std::vector<std::string>{"PROG.UP", "PROG.cls"})) << name;
    }
}

// A host that does not watch the blocks hears of progress once a buffer, and
// the last call has the whole source.
TEST_F(FileRun, ProgressOncePerBuffer) {
    std::string tape;
    while (tape.size() < 3 * CTextReader::kBufferSize + 100) tape += "G1X100Y-100F4650\n";
    // The loop ends at 196724 bytes, which is three buffers of 64 KiB and 116 bytes more, hence
    // the four progress calls expected below.
    WriteAll(dir / "PROG.UP", tape);
    class CCountingHost final : public RecordingHost {
    public:
        bool OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) override {
            reads.push_back(bytesRead);
            total = bytesTotal;
            return true;
        }
        std::vector<std::uint64_t> reads;
        std::uint64_t total = 0;
    } host;
    CRecoder engine(&host);
    Job(engine, "PROG.UP");
    EXPECT_EQ(engine.Run(), RunResult::Converted);
    EXPECT_EQ(host.total, tape.size());
    EXPECT_EQ(host.reads.size(), 4u);
    ASSERT_FALSE(host.reads.empty());
    // The figure is a running total of bytes read, not the size of the latest buffer.
    EXPECT_EQ(host.reads.back(), tape.size());
}

// The source's size is the opened file's: a source cut short after it was
// opened (here while the overwrite question waits) is a failed read, not a CLS
// of header and trailer over a good one.
TEST_F(FileRun, SourceCutBetweenOpenAndRead) {
    std::string tape;
    for (int i = 0; i < 100; ++i) tape += "G1X100Y-100F4650\n";
    WriteAll(dir / "PROG.UP", tape);
    WriteAll(dir / "PROG.cls", "earlier output");
    class CCuttingHost final : public RecordingHost {
    public:
        explicit CCuttingHost(fs::path source) : m_source(std::move(source)) {}
        // The question comes after the source is opened and before it is read, which makes it the
        // place to cut the file. The base class then records the question and answers it.
        bool AskYesNo(std::string_view text) override {
            fs::resize_file(m_source, 0);
            return RecordingHost::AskYesNo(text);
        }

    private:
        fs::path m_source;
    } host(dir / "PROG.UP");
    CRecoder engine(&host);
    Job(engine, "PROG.UP");
    EXPECT_EQ(engine.Run(), RunResult::ReadFailed);
    EXPECT_EQ(ReadAll(dir / "PROG.cls"), "earlier output");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].id, MessageId::ReadFailed);
    EXPECT_EQ(Files(), (std::vector<std::string>{"PROG.UP", "PROG.cls"}));
}

TEST_F(FileRun, OutputCannotBeCreated) {
    WriteAll(dir / "PROG.UP", "X100\n");
    // Makes the derived name PROG.cls impossible to create as a file, which the case with an empty
    // output relies on.
    fs::create_directories(dir / "PROG.cls");  // a folder where the output should go
    struct Case {
        const char* name;
        std::string output;
    } cases[] = {
        {"missing folder", (dir / "no" / "such" / "out.cls").string()},
        {"output is a folder", ""},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        CRecoder engine(&host);
        Job(engine, "PROG.UP");
        {
            // Job has just set a complete new job, so the output has to be put in after it.
            CRecoderJob job = engine.Job();
            job.output = c.output;
            engine.SetJob(job);
        }
        EXPECT_EQ(engine.Run(), RunResult::CannotCreate) << c.name;
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_EQ(host.messages[0].text, "Ошибка при создании Выходного файла Данных\n [ " + engine.OutputPath() + " ]");
        EXPECT_EQ(host.messages[0].kind, MessageKind::Error);
    }
    // The PROG.cls listed here is the folder made above. No temporary file remains, and the
    // missing folders of the first case were not created.
    EXPECT_EQ(Files(), (std::vector<std::string>{"PROG.UP", "PROG.cls"}));
}

// With no output given, a source that already ends in .cls would be its own output; .CLS is
// refused as well, even where file names are case-sensitive. In the last case the two paths differ
// as text but lead to one file, so comparing names would not be enough.
TEST_F(FileRun, RefusesToWriteOverTheSource) {
    const std::string tape = "G1X1000F4650\n";
    WriteAll(dir / "PROG.cls", tape);
    WriteAll(dir / "OTHER.CLS", tape);
    WriteAll(dir / "REAL.UP", tape);
#ifdef _WIN32
    fs::create_hard_link(dir / "REAL.UP", dir / "alias.up");  // symbolic links need a privilege there
#else
    fs::create_symlink(dir / "REAL.UP", dir / "alias.up");
#endif
    struct Case {
        const char* name;
        std::string source, output;
    } cases[] = {
        {"extension .cls", "PROG.cls", ""},
        {"extension .CLS", "OTHER.CLS", ""},
        {"the same file by another name", "alias.up", (dir / "REAL.UP").string()},
    };
    for (const Case& c : cases) {
        // This host would agree to overwrite, so the refusal has to come without asking it.
        RecordingHost host(true);
        CRecoder engine(&host);
        Job(engine, c.source);
        {
            CRecoderJob job = engine.Job();
            job.output = c.output;
            engine.SetJob(job);
        }
        EXPECT_EQ(engine.Run(), RunResult::SameAsSource) << c.name;
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_EQ(host.messages[0].kind, MessageKind::Error) << c.name;
        EXPECT_NE(host.messages[0].text.find(engine.OutputPath()), std::string::npos) << c.name;
        EXPECT_TRUE(host.questions.empty()) << c.name;
    }
    // The tapes must be intact after the refusals, not merely reported as refused.
    EXPECT_EQ(ReadAll(dir / "PROG.cls"), tape);
    EXPECT_EQ(ReadAll(dir / "OTHER.CLS"), tape);
    EXPECT_EQ(ReadAll(dir / "REAL.UP"), tape);
}

TEST_F(FileRun, LongPathsWork) {
    // The path is built from folders of 60 characters, because file systems limit the length of a
    // single name; only the whole path grows past 1000.
    fs::path deep = dir;
    while (deep.string().size() < 1000) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    const std::string name = std::string(200, 'p') + ".up";
    WriteAll(deep / name, "X100\n");
    RecordingHost host;
    CRecoder engine(&host);
    {
        CRecoderJob job = engine.Job();
        job.source = (deep / name).string();
        job.fileName = name;
        job.fileTitle = std::string(200, 'p');
        engine.SetJob(job);
    }
    EXPECT_EQ(engine.Run(), RunResult::Converted);
    const std::string out = (deep / (std::string(200, 'p') + ".cls")).string();
    EXPECT_TRUE(fs::exists(out));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(out), std::string::npos);  // the whole path
}

// A real failing write: a tiny file system fills up in the middle of the run.
TEST_F(FileRun, FullDiskLosesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a mount";
#else
    // A skip returns from the test, so machines without the rights for a mount do not report a
    // failure.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path mnt = dir / "small";
    fs::create_directories(mnt);
    // 128 KB holds the tape and the short earlier file but not the 150 KB of CLS as well, so space
    // runs out part of the way through the output.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=128k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    std::string tape;
    for (int i = 0; i < 3000; ++i) tape += "G1X100Y-100Z1F4650\n";  // 57 KB of tape, 150 KB of CLS
    WriteAll(mnt / "PROG.UP", tape);
    WriteAll(mnt / "PROG.cls", "earlier output");
    RecordingHost host(true);
    CRecoder engine(&host);
    {
        CRecoderJob job = engine.Job();
        job.source = (mnt / "PROG.UP").string();
        job.fileName = "PROG.UP";
        job.fileTitle = "PROG";
        engine.SetJob(job);
    }
    // Everything needed from the small file system is collected before it is unmounted, and the
    // checks come after that: a failed ASSERT returns at once and would otherwise leave the mount
    // in place.
    const RunResult result = engine.Run();
    const std::string earlier = ReadAll(mnt / "PROG.cls");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(mnt)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ::umount(mnt.c_str());

    EXPECT_EQ(result, RunResult::WriteFailed);
    // The failed run must not have touched the earlier file, although part of the new CLS was
    // already written.
    EXPECT_EQ(earlier, "earlier output");
    EXPECT_EQ(names, (std::vector<std::string>{"PROG.UP", "PROG.cls"}));  // no temporary file left
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Ошибка при записи Выходного файла Данных\n [ " + (mnt / "PROG.cls").string() + " ]");
    EXPECT_EQ(host.messages[0].kind, MessageKind::Error);
#endif
}

// The same failure injected below the writer, where no file system can be filled.
TEST(Convert, FailingSinkIsReported) {
    class FullSink final : public CByteSink {
    public:
        bool Write(const char*, std::size_t) override { return false; }
    } sink;
    CMemorySource bytes("X100\n");
    CTextReader reader(bytes);
    CClsWriter writer(sink);
    CRecoder engine;
    // The result of Convert speaks only for the conversion. A failed write is reported by Flush
    // and remembered by Failed, so a caller has to check the writer as well.
    EXPECT_EQ(engine.Convert(reader, writer), RunResult::Converted);
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.Failed());
}

// What one run leaves behind for the next one of the same engine.
TEST(CarryOver, ModalStateSurvivesRuns) {
    Converter conv;
    // Sets up what the second run may inherit: plane 19, a pending stop from M0, M8, and left
    // compensation from G41. T5 is there to show that the tool number is not inherited.
    conv.Body("G19\nM0X1T5\nM8G2Y100Z100G41\n");
    EXPECT_EQ(conv.State().m_plane, 19);
    EXPECT_EQ(conv.State().m_cutcom, 41);
    EXPECT_TRUE(conv.State().m_stopPending);
    EXPECT_EQ(conv.State().m_mCode, 8);

    // Second run: inherits the plane, the compensation, the stop and the M function;
    // the tool number and motion mode start afresh.
    const auto body = conv.Body("G3Y100Z100J100\nG1X1F4650\n\n");
    // The arc lies in the YZ plane although this tape has no G19. Tool 1 is loaded, not 5.
    // COOLNT/MIST comes from the earlier M8, CUTCOM/LEFT from G41 and the closing STOP from M0,
    // none of which this tape contains.
    EXPECT_EQ(body, (std::vector<std::string>{
                        "CIRCLE/0.0000,-1.0000,0.0000,-1.000000,0.000000,0.000000,1.0000,0.0600,0.0500,0.0000,0.0000",
                        "GOTO/0.0000,1.0000,1.0000",
                        "LOAD/TOOL,1,ADJUST,1",
                        "FROM/0.0000,0.0000,0.0000",
                        "SPINDL/RPM,1260,CLW,RANGE,2",
                        "GOTO/0.0000,0.0000,0.0000",
                        "FEDRAT/500.0000",
                        "COOLNT/MIST",
                        "CUTCOM/LEFT,1",
                        "GOTO/0.0100,1.0000,1.0000",
                        "STOP",
                    }));
}

TEST(CarryOver, FirstRunHasNoPlaneAndG40Carries) {
    Converter conv;
    // A new engine knows no plane, so the circular block brings a warning.
    conv.Body("G2X100Y100\n");
    EXPECT_EQ(conv.MessageTexts(), std::vector<std::string>{"Неизвестная ошибка\n!!!!!!!\n"});
    conv.Body("G40\n");
    // The G40 of the run before is still waiting to be written; it comes out ahead of the first
    // motion of this run.
    EXPECT_EQ(conv.Body("X100\n"), (std::vector<std::string>{"CUTCOM/OFF", "GOTO/1.0000,0.0000,0.0000"}));
}

TEST(CarryOver, DwellAtTheEndDoesNotLeak) {
    Converter conv;
    conv.Body("X100\nG4X500\n");
    // The dwell is still set after the run, since no later block followed to clear it. The next
    // run must nevertheless read X100 as a plain move.
    EXPECT_EQ(conv.State().m_dwell, 4);
    EXPECT_EQ(conv.Body("X100\n"), std::vector<std::string>{"GOTO/1.0000,0.0000,0.0000"});
}

TEST(CarryOver, TwoRunsOfTheSameTapeGiveTheSameFile) {
    const std::string tape = "G17G1X100F4650\nG3X-100Y100I100\nM8Y5\nM5\n";
    Converter conv;
    const std::string first = conv.Convert(tape);
    // By now the engine has inherited the M function and plane of its first run, and still the
    // bytes must be the same.
    EXPECT_EQ(conv.Convert(tape), first);
    // A second engine in the same process shows that nothing is shared between engines either.
    Converter fresh;
    EXPECT_EQ(fresh.Convert(tape), first);
}

// The bytes written do not depend on the C locale of the process.
TEST(Locale, CommaLocaleChangesNothing) {
    const std::string tape = "G17G1X1234Y-5678Z9F4712.3\nG2X100Y-100I300J400\nF4350\n";
    Converter before;
    before.job.start.x = 12345.6789;
    // The reference is made before the locale changes. The tape has a decimal point in F4712.3, so
    // reading numbers is tested along with writing them.
    const std::string expected = before.Convert(tape);
    // Kept as a string of its own, because the text setlocale points to may be overwritten by the
    // next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, kCommaLocale) == nullptr) {
        GTEST_SKIP() << "locale " << kCommaLocale << " is not installed (scripts/setup.sh generates it)";
    }
    Converter after;
    after.job.start.x = 12345.6789;
    const std::string got = after.Convert(tape);
    // Put back before the checks, so the tests that follow do not run under the comma locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(got, expected);
    EXPECT_NE(got.find("FEDRAT/1229.9805"), std::string::npos);
    // The start was 12345.6789. The nearest single-precision number is about 12345.67871, which
    // gives the .6787 expected here.
    EXPECT_NE(got.find("FROM/12345.6787,0.0000,0.0000"), std::string::npos);
}

}  // namespace

namespace {

// A tape large enough that the file run fills and flushes many buffers, with
// CR LF line ends, a long line, messages and every record kind.
std::string LargeTape() {
    std::string tape = "%\r\nN1T3M6\r\nN2G17G1X1000Y-1000F4712M8\r\n";
    for (int i = 0; i < 150000; ++i) {  // a CLS of more than four of the writer's buffers
        tape += "N" + std::to_string(i + 3) + "G1X" + std::to_string(i % 97 - 48) + "Y" + std::to_string(i % 13) +
                "Z-" + std::to_string(i % 7) + "\r\n";
        // Added 150 times. The run of 150 spaces makes the line longer than a 98-character chunk,
        // so its Y1 arrives in a later block than its X1.
        if (i % 1000 == 0) tape += "G41G3X-500Y500I500F4650\r\nG40G1X1" + std::string(150, ' ') + "Y1\r\nM0\r\n";
        // Added 46 times, for i = 0, 3333 and so on up to 149985. G17 then restores the plane, or
        // the arcs of the line above would run in the wrong one.
        if (i % 3333 == 0) tape += "G18G2X500Z-500K500\r\nG17\r\n";
    }
    return tape + "M9\r\nM5\r\n";
}

// A file run writes what an in-memory conversion of the same tape gives, to a
// file and to a pipe alike.
TEST_F(FileRun, FileRunsWriteTheBytesOfAnInMemoryRun) {
    const std::string tape = LargeTape();
    WriteAll(dir / "BIG.UP", tape);
    std::string expected;
    {
        RecordingHost host;
        CRecoder engine(&host);
        {
            CRecoderJob job = engine.Job();
            // The first CLS record names the tape, so the in-memory job needs the same file name
            // as the file runs for the bytes to match.
            job.fileName = "BIG.UP";
            job.start.y = -1384.7768;
            engine.SetJob(job);
        }
        ASSERT_TRUE(engine.ConvertBuffer(tape, expected));
    }
    // Guards the test itself: with a short CLS the comparison would not cover the writer's
    // repeated flushing.
    ASSERT_GT(expected.size(), 4 * CClsWriter::kBufferSize);  // many buffers flushed

    RecordingHost host;
    CRecoder engine(&host);
    Job(engine, "BIG.UP");
    {
        CRecoderJob job = engine.Job();
        // Job replaces the whole job, so the start point has to be set again after it.
        job.start.y = -1384.7768;
        engine.SetJob(job);
    }
    EXPECT_EQ(engine.Run(), RunResult::Converted);
    // Compares with == inside EXPECT_TRUE, so a failure does not print both large texts.
    EXPECT_TRUE(ReadAll(dir / "BIG.cls") == expected);

#ifndef _WIN32
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string piped;
    // A pipe holds only a limited amount, so something must drain it while the run writes; without
    // this thread the run would block once the pipe was full.
    std::thread reader([&] {
        char buffer[4096];
        // Reading returns 0 only when every write end is closed, so the test's own write end has
        // to be closed before the join below, or the thread would never finish.
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<std::size_t>(n));
    });
    RecordingHost pipeHost;
    CRecoder toPipe(&pipeHost);
    Job(toPipe, "BIG.UP");
    {
        CRecoderJob job = toPipe.Job();
        job.start.y = -1384.7768;
        // Names the open write end as a path, so the engine opens the pipe like any other output.
        job.output = "/dev/fd/" + std::to_string(fds[1]);
        toPipe.SetJob(job);
    }
    const RunResult result = toPipe.Run();
    ::close(fds[1]);
    // The thread appends to the string without a lock; it may be compared only after the join.
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(result, RunResult::Converted);
    EXPECT_TRUE(piped == expected);
#endif
}

}  // namespace
