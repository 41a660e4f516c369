// Which tape line and N number wrote which CLS line: the tape converted in
// memory, its records' CLS lines counted block by block.
#pragma once

#include <cstdint>
#include <functional>

#include "path_input.h"
#include "tool_path.h"

// The records of a conversion as spans of CLS lines, one for each tape line that
// wrote any: a tape line owns the CLS lines after those of the lines before it
// up to the last line of its own records (the header goes with the first), the
// trailer none.
class CTapeLineMapper final : public CPathConsumer {
public:
    explicit CTapeLineMapper(std::function<void(const TapeSpan&)> onSpan) : m_onSpan(std::move(onSpan)) {}

    // CLS lines the conversion wrote in all, once read.
    std::uint64_t Lines() const { return m_lines; }

    void Header(const CRecordPlace& p, std::string_view) override { Note(p, cls_lines::kHeader); }
    void ToolLoad(const CRecordPlace& p, int) override { Note(p); }
    void From(const CRecordPlace& p, const Vec3&) override { Note(p); }
    void SpindleOn(const CRecordPlace& p, double, bool, int) override { Note(p); }
    void SpindleOff(const CRecordPlace& p) override { Note(p); }
    void Feed(const CRecordPlace& p, const CFeedRecord&) override { Note(p); }
    void Coolant(const CRecordPlace& p, bool) override { Note(p); }
    void Cutcom(const CRecordPlace& p, CutcomSide, int) override { Note(p); }
    void Stop(const CRecordPlace& p, bool) override { Note(p); }
    void Move(const CRecordPlace& p, const CMoveRecord&) override { Note(p); }
    void Circle(const CRecordPlace& p, const CCircleRecord&) override { Note(p, cls_lines::kCircle); }
    void Trailer(const CRecordPlace& p, bool) override { Note(p); }
    bool WantsBlocks() const override { return true; }
    void Block(const CBlockEvent& block) override;
    void End(const CPathEnd& end) override;

private:
    void Note(const CRecordPlace& place, std::uint64_t lines = cls_lines::kOther);
    void Flush();

    std::function<void(const TapeSpan&)> m_onSpan;
    TapeSpan m_span{0, 0, -1};  // of the tape line in hand
    std::int64_t m_lineN = -1;  // N number of the line whose first piece was read last
    std::uint64_t m_lines = 0;
    bool m_started = false;  // a block has been read
};

// Converts `tape` and hands the span of each tape line to `onSpan`, in order.
// False when the tape cannot be read to its end or its conversion does not
// write `clsLines` lines (another tape, or another start point): a caller then
// drops what it took.
bool MapTapeLines(const CPathInput& tape, std::uint64_t clsLines, const std::function<void(const TapeSpan&)>& onSpan,
                  const PathProgress& progress = {});
// The same for a held path read from the CLS file that `tape` was converted
// into: its spans and its arcs' tape lines and N numbers. False, leaving `path`
// as it was, when the tape does not match it.
bool MapTapeLines(const CPathInput& tape, CToolPath& path);
