// The white-box view of a CRecoder for tests, fuzzers and micro-benchmarks: its
// state, and its block operations one at a time. Hosts never use it.
#pragma once

#include "recoder.h"

class CRecoderProbe {
public:
    explicit CRecoderProbe(CRecoder& engine) : m_engine(engine) {}

    CRecoderState& State() { return m_engine; }
    // 1-based tape line of the block in hand; 0 outside the blocks.
    std::uint64_t SourceLine() const { return m_engine.m_sourceLine; }
    void ClearBlock() { m_engine.ClearBlock(); }
    void ParseBlock(char* text) { m_engine.ParseBlock(text); }
    // Emits the block in hand into `out`, as a conversion would.
    void EmitBlock(CPathRecords& out) {
        m_engine.m_out = &out;
        m_engine.EmitBlock();
        m_engine.m_out = nullptr;
    }

private:
    CRecoder& m_engine;
};
