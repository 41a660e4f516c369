// The batch library in process, as a dialog drives it: the plan of a folder,
// the runner's order, progress and stop, and a stopped conversion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "batch_job.h"
#include "job_runner.h"
#include "output_plan.h"
#include "tape_list.h"
#include "file_bytes.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

using test_files::ReadAll;
using test_files::WriteAll;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the runner hands its events, and whether two calls ever overlapped.
class CRecordedEvents final : public batch::CRunnerEvents {
public:
    void Print(std::string_view text) override {
        Enter();
        printed += text;
        Leave();
    }
    std::string Ask(std::string_view prompt) override {
        Enter();
        printed += prompt;
        Leave();
        return "y";
    }
    std::chrono::milliseconds TickEvery() const override { return std::chrono::milliseconds(1); }
    void Tick(const batch::CProgress& progress) override {
        Enter();
        EXPECT_LE(progress.tapesDone, progress.tapesTotal);
        EXPECT_GE(progress.tapesDone, lastTick.tapesDone) << "progress never goes back";
        EXPECT_GE(progress.bytesRead, progress.bytesDone);
        lastTick = progress;
        Leave();
    }
    void Finished(const batch::CProgress& progress) override {
        Enter();
        ++finished;
        last = progress;
        Leave();
    }

    std::string printed;
    batch::CProgress lastTick, last;
    int finished = 0;
    bool overlapped = false;

private:
    void Enter() {
        if (m_inside.exchange(true)) overlapped = true;
    }
    void Leave() { m_inside = false; }
    std::atomic<bool> m_inside{false};
};

class Batch : public CTempFolderTest {
protected:
    Batch() : CTempFolderTest("batch") {}
};

// Jobs that finish in the reverse of their order still print in their order,
// all of one job before any of the next, and the events are never called at
// once; the final progress counts every tape and its bytes.
TEST_F(Batch, RunnerKeepsTheOrderOfTheJobs) {
    constexpr std::size_t kJobs = 24;
    constexpr unsigned kThreads = 8;
    std::vector<bool> counted(kJobs, true);
    counted[5] = false;  // a problem entry of the list: no tape
    CRecordedEvents events;
    batch::CJobRunner runner(counted, kThreads, events);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> done(kJobs, false);
    runner.Run([&](batch::CJobContext& job) {
        const std::size_t i = job.Index();
        job.Write("job " + std::to_string(i) + " starts\n");
        // Each of the first jobs waits for the ones after it among the first.
        if (i < kThreads) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] {
                for (std::size_t j = i + 1; j < kThreads; ++j) {
                    if (!done[j]) return false;
                }
                return true;
            });
        }
        job.Read(100 * i);
        job.Write("job " + std::to_string(i) + " ends\n");
        std::lock_guard lock(mutex);
        done[i] = true;
        changed.notify_all();
    });
    std::string expected;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < kJobs; ++i) {
        expected += "job " + std::to_string(i) + " starts\njob " + std::to_string(i) + " ends\n";
        bytes += 100 * i;
        EXPECT_TRUE(runner.Started(i)) << i;
    }
    EXPECT_EQ(events.printed, expected);
    EXPECT_FALSE(events.overlapped);
    EXPECT_EQ(events.finished, 1);
    EXPECT_EQ(events.last.tapesTotal, kJobs - 1);
    EXPECT_EQ(events.last.tapesDone, kJobs - 1);
    EXPECT_EQ(events.last.bytesDone, bytes);
}

// A stop (the dialog's Cancel) reaches the running job and starts no further one.
TEST_F(Batch, StopStartsNoFurtherJob) {
    CRecordedEvents events;
    batch::CJobRunner runner(std::vector<bool>(5, true), 1, events);
    std::vector<std::size_t> ran;
    runner.Run([&](batch::CJobContext& job) {
        ran.push_back(job.Index());
        EXPECT_FALSE(job.StopRequested());
        if (job.Index() == 1) {
            runner.Stop();
            EXPECT_TRUE(job.StopRequested());
        }
        job.Write(std::to_string(job.Index()) + "\n");
    });
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(events.printed, "0\n1\n");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(runner.Started(i), i < 2) << i;
    EXPECT_EQ(events.last.tapesDone, 5u) << "every job is done, started or not";
}

// A run stopped while a tape converts writes no CLS, leaves the earlier one
// and no temporary file; the tapes after it do not start.
TEST_F(Batch, AStoppedConversionKeepsTheEarlierCls) {
    std::string big = "G1F4650\r\n";
    for (int i = 0; i < 20000; ++i) big += i % 2 ? "X-137Y25\r\n" : "X141Y-25Z4\r\n";
    WriteAll(dir / "a.up", big);
    WriteAll(dir / "b.up", "X100\r\n");
    WriteAll(dir / "a.cls", "EARLIER CLS");
    const batch::CPlan plan = batch::PlanRun(batch::CollectTapes({dir.string()}, false), {});
    ASSERT_EQ(plan.tapes.size(), 2u);

    // The dialog's host: Cancel is pressed once the first tape is under way.
    class CCancellingHost final : public CRecoderHost {
    public:
        explicit CCancellingHost(batch::CJobRunner& runner) : m_runner(runner) {}
        void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
        bool AskYesNo(std::string_view) override { return true; }
        bool OnProgress(std::uint64_t bytesRead, std::uint64_t) override {
            if (bytesRead > 1000) m_runner.Stop();
            return true;
        }

    private:
        batch::CJobRunner& m_runner;
    };
    CRecordedEvents events;
    batch::CJobRunner runner(std::vector<bool>(2, true), 1, events);
    std::vector<batch::JobOutcome> outcomes(2, batch::JobOutcome::NotRun);
    runner.Run([&](batch::CJobContext& job) {
        CCancellingHost host(runner);
        outcomes[job.Index()] =
            batch::RunPlannedJob(plan, job.Index(), {{}, OverwritePolicy::Always}, host, &job).outcome;
    });
    EXPECT_EQ(outcomes, (std::vector<batch::JobOutcome>{batch::JobOutcome::Stopped, batch::JobOutcome::NotRun}));
    EXPECT_EQ(ReadAll(dir / "a.cls"), "EARLIER CLS");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.cls", "a.up", "b.up"}));
    batch::COutcomeCounts counts;
    for (const batch::JobOutcome o : outcomes) counts.Add(o);
    EXPECT_EQ(counts.stopped, 2u);
    EXPECT_EQ(counts.converted + counts.kept + counts.failed, 0u);
}

// The plan of a folder into an output tree: each tape's CLS file and the
// folder to make, collisions and outputs onto another tape, found before any
// tape runs.
TEST_F(Batch, PlanOfAFolder) {
    fs::create_directories(dir / "arc" / "sub");
    for (const char* name : {"P.up", "P.ptp", "Q.up", "sub/R.UP"}) WriteAll(dir / "arc" / name, "X100\n");
    fs::create_directories(dir / "out");
    fs::create_symlink(dir / "arc" / "P.up", dir / "out" / "Q.cls");
    const batch::CPlan plan =
        batch::PlanRun(batch::CollectTapes({(dir / "arc").string()}, true), {{}, (dir / "out").string()});
    struct Expected {
        const char* tape;
        const char* output;
        const char* folder;
        std::size_t sameAs, ontoTape;
    } expected[] = {
        {"arc/P.ptp", "out/P.cls", "out", batch::kNoTape, batch::kNoTape},
        {"arc/P.up", "out/P.cls", "out", 0, batch::kNoTape},
        {"arc/Q.up", "out/Q.cls", "out", batch::kNoTape, 1},
        {"arc/sub/R.UP", "out/sub/R.cls", "out/sub", batch::kNoTape, batch::kNoTape},
    };
    ASSERT_EQ(plan.tapes.size(), std::size(expected));
    EXPECT_EQ(plan.TapeCount(), std::size(expected));
    for (std::size_t i = 0; i < plan.tapes.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(plan.tapes[i].path, (dir / e.tape).string()) << i;
        EXPECT_EQ(plan.jobs[i].outputPath, (dir / e.output).string()) << i;
        EXPECT_EQ(plan.jobs[i].folder, (dir / e.folder).string()) << i;
        EXPECT_EQ(plan.jobs[i].sameAs, e.sameAs) << i;
        EXPECT_EQ(plan.jobs[i].ontoTape, e.ontoTape) << i;
        EXPECT_EQ(plan.ProblemOf(i).empty(), e.sameAs == batch::kNoTape && e.ontoTape == batch::kNoTape) << i;
    }
    EXPECT_EQ(plan.ProblemOf(2), (dir / "out/Q.cls").string() + " is, or links to, the tape " +
                                     (dir / "arc/P.up").string() + "; not converted");
}

// A plan of many tapes looks its files up on several threads and comes out as
// on one: the same outputs, the same collisions, the same outputs onto tapes.
TEST_F(Batch, PlanOfManyTapesOnSeveralThreads) {
    fs::create_directories(dir / "arc");
    fs::create_directories(dir / "out");
    constexpr int kTapes = 500;
    for (int i = 0; i < kTapes; ++i) {
        const std::string title = "t" + std::to_string(1000 + i);
        WriteAll(dir / "arc" / (title + ".up"), "X100\n");
        // Every 7th also as .ptp (the same CLS file), every 11th's CLS file a link to the next tape.
        if (i % 7 == 0) WriteAll(dir / "arc" / (title + ".ptp"), "X100\n");
        if (i % 11 == 0 && i + 1 < kTapes) {
            fs::create_symlink(dir / "arc" / ("t" + std::to_string(1001 + i) + ".up"), dir / "out" / (title + ".cls"));
        }
    }
    auto plan = [&](unsigned threads) {
        return batch::PlanRun(batch::CollectTapes({(dir / "arc").string()}, false), {{}, (dir / "out").string(), threads});
    };
    const batch::CPlan one = plan(1);
    ASSERT_EQ(one.tapes.size(), static_cast<std::size_t>(kTapes + (kTapes + 6) / 7));
    std::size_t same = 0, onto = 0;
    for (std::size_t i = 0; i < one.tapes.size(); ++i) {
        const std::string name = fs::path(one.tapes[i].path).filename().string();
        const int n = std::stoi(name.substr(1, 4)) - 1000;
        EXPECT_EQ(one.jobs[i].outputPath, (dir / "out" / (name.substr(0, 5) + ".cls")).string()) << name;
        // t1000.ptp sorts before t1000.up: the .ptp is converted, the .up names it.
        const bool later = n % 7 == 0 && name.ends_with(".up");
        EXPECT_EQ(one.jobs[i].sameAs != batch::kNoTape, later) << name;
        if (later) {
            EXPECT_EQ(one.tapes[one.jobs[i].sameAs].path, (dir / "arc" / (name.substr(0, 5) + ".ptp")).string());
        }
        const bool linked = !later && n % 11 == 0 && n + 1 < kTapes;
        EXPECT_EQ(one.jobs[i].ontoTape != batch::kNoTape, linked) << name;
        if (linked) {
            EXPECT_EQ(one.tapes[one.jobs[i].ontoTape].path, (dir / "arc" / ("t" + std::to_string(1001 + n) + ".up")).string());
        }
        same += later;
        onto += linked;
    }
    EXPECT_GT(same, 0u);
    EXPECT_GT(onto, 0u);
    for (const unsigned threads : {2u, 8u, 64u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const batch::CPlan several = plan(threads);
        ASSERT_EQ(several.tapes.size(), one.tapes.size());
        for (std::size_t i = 0; i < one.tapes.size(); ++i) {
            EXPECT_EQ(several.tapes[i].path, one.tapes[i].path) << i;
            EXPECT_EQ(several.jobs[i].output, one.jobs[i].output) << i;
            EXPECT_EQ(several.jobs[i].outputPath, one.jobs[i].outputPath) << i;
            EXPECT_EQ(several.jobs[i].folder, one.jobs[i].folder) << i;
            EXPECT_EQ(several.jobs[i].sameAs, one.jobs[i].sameAs) << i;
            EXPECT_EQ(several.jobs[i].ontoTape, one.jobs[i].ontoTape) << i;
        }
    }
}

}  // namespace
