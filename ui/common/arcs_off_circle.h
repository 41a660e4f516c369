// The arcs of a run's CLS file whose start or end lies off their own circle, as
// the CLS file holds them: the run hands its records here as it writes them, so
// the dialog can say after the run how many there are and where the first is.
#pragma once

#include <cstdint>
#include <string>

#include "path_follower.h"
#include "recoder_job.h"

class CArcsOffCircle {
public:
    CArcsOffCircle() : m_follower(m_tool), m_rounding(m_follower) {}
    CArcsOffCircle(const CArcsOffCircle&) = delete;
    CArcsOffCircle& operator=(const CArcsOffCircle&) = delete;

    // Before a run of `job`: forgets the last run's arcs.
    void Begin(const CRecoderJob& job);
    // Where the run's records go (the engine's observer).
    CPathRecords& Records() { return m_rounding; }

    std::uint64_t Count() const { return m_tool.count; }
    // The first one's tape line, and its block's N number as written ("" for none).
    std::uint64_t FirstLine() const { return m_tool.firstLine; }
    const std::string& FirstBlock() const { return m_tool.firstBlock; }

private:
    struct CCounter final : CPathTool {
        void OnMove(const CPathMove& move) override;
        std::uint64_t count = 0;
        std::uint64_t firstLine = 0;
        std::string firstBlock;
    };
    CCounter m_tool;
    CPathFollower m_follower;
    CClsRounding m_rounding;
};
