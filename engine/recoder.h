// CRecoder: converts an Н33 control program ("UP" tape) into a CLS cutter-location file.
//
// A host gives the engine a job (CRecoderJob) and runs it: to a CLS file (Run),
// or to any consumer of the path's records (Convert). The engine reaches the
// user only through CRecoderHost. Its state is its own: the operations hand
// positions, words, flags and pending requests to one another through the
// members of CRecoderState, in the manner of the original converter, and the
// modal part of it carries over from one run to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "path_records.h"
#include "recoder_host.h"
#include "recoder_job.h"
#include "text_reader.h"

class CClsWriter;

// The converter's state. Only the engine and its white-box probe
// (CRecoderProbe, for tests and fuzzers) see it.
struct CRecoderState {
    static constexpr std::size_t kLineBuffer = 100;  // line buffers, terminator included

    // --- start point in single precision -----------------------------------
    float m_fromX = 0, m_fromY = 0, m_fromZ = 0;

    // --- modal state --------------------------------------------------------
    int m_plane = 0;              // 17, 18, 19 or none
    int m_motion = 0;             // 1 linear, 2/3 circular
    int m_cutcom = 0;             // 41/42: compensation requested
    int m_lastG = 0;              // number of the last G word; 40 asks for CUTCOM/OFF
    bool m_stopPending = false;   // M0 seen, STOP not yet written
    int m_mCode = 0;              // pending M function, 0 none
    int m_toolNumber = 0;         // 0: no tool named
    bool m_toolPending = false;   // tool header still to be written
    bool m_spindleStopped = false; // SPINDL/OFF already written in a block without coordinates

    // --- geometry, mm ---------------------------------------------------------
    double m_scale = 0;
    double m_incX = 0, m_incY = 0, m_incZ = 0;
    double m_incI = 0, m_incJ = 0, m_incK = 0;
    double m_posX = 0, m_posY = 0, m_posZ = 0;
    double m_prevX = 0, m_prevY = 0, m_prevZ = 0;

    // --- per-block words and flags --------------------------------------------
    float m_wordX = 0, m_wordY = 0, m_wordZ = 0;
    float m_wordI = 0, m_wordJ = 0, m_wordK = 0;
    float m_wordF = 0;
    int m_wordM = 0;
    bool m_feedPresent = false;
    int m_dwell = 0;  // 0, or 4 for a G4 block
    bool m_noX = false, m_noY = false, m_noZ = false;

    // --- reading ----------------------------------------------------------------
    // The block in hand (CRecoder::m_place.text) lies in the reader's buffer or in
    // one of m_lines, which take turns for the chunks the reader copies (pieces of
    // long lines, lines across the end of its buffer). It ends with '\n' or is
    // followed by '\0'.
    // Whether another chunk follows the block in hand. It is read ahead only for
    // a block that does not end its line; for the others it is known once asked.
    bool m_hasNext = false;
    bool m_nextKnown = false;
    char m_lines[2][kLineBuffer] = {};
};

class CRecoder : private CRecoderState {
public:
    static constexpr std::size_t kLineBuffer = CRecoderState::kLineBuffer;
    static constexpr std::size_t kLineChunk = 98;  // characters one read takes at most

    explicit CRecoder(CRecoderHost* host = nullptr);
    CRecoder(const CRecoder&) = delete;
    CRecoder& operator=(const CRecoder&) = delete;

    // The job of the runs that follow.
    void SetJob(const CRecoderJob& job) { m_job = job; }
    // A consumer that Run hands every record to as well, beside the CLS file
    // (the values as the converter holds them); null for none.
    void SetRecordsObserver(CPathRecords* observer) { m_observer = observer; }
    const CRecoderJob& Job() const { return m_job; }
    // The CLS file Run writes.
    std::string OutputPath() const { return OutputPathOf(m_job); }

    // One conversion of the job's source into its CLS file.
    RunResult Run();
    // One conversion of the job's tape read from `source` into `records` (header,
    // blocks, trailer). Returns Converted; ReadFailed when reading the source
    // failed (the records then end early), Stopped when the host asked to stop
    // (no trailer then).
    RunResult Convert(CTextReader& source, CPathRecords& records);
    // Converts a whole source held in memory into `cls`, as Run would write it.
    // False when a value could not be written as a number.
    bool ConvertBuffer(std::string_view source, std::string& cls);

private:
    friend class CRecoderProbe;
    struct CWords;  // the address words of one block as read from its text

    // The operations of a conversion, in the order a block meets them.
    void ClearBlock();
    void StartRunState();
    void ParseBlock(const char* text);
    void ApplyWords(const CWords& words, const char* text);
    void EmitBlock();
    void EmitMove(const CMoveRecord& move);
    void EmitRequestsOfMove();
    void EmitFeed(double code);
    void EmitCircle(int plane);
    void EmitCutcom(CutcomSide side);
    void EmitTrailer();
    // The next chunk of the source and the tape line it starts on; its length, 0 at the end.
    std::size_t ReadLine(const char*& text, std::uint64_t& line);
    // Takes the next block, scans and applies its words (ClearBlock first,
    // unless it is the first): m_place and m_sourceLine are its own then.
    // Returns its length, 0 at the end.
    std::size_t NextBlock(bool first);
    // Whether another chunk follows the block in hand (asks the reader if need be).
    bool NextFollows();
    // The place of the next record: the block in hand and the CLS line it starts on.
    const CRecordPlace& Place(std::uint64_t lines = cls_lines::kOther) {
        m_place.clsLine = m_clsLine + 1;
        m_clsLine += lines;
        return m_place;
    }

    // To the host, with the tape line of the block in hand (0 outside the blocks).
    void ShowMessage(MessageId id, std::string_view text, std::string_view systemReason = {});
    void ShowPathMessage(MessageId id, const std::string& path, std::string_view systemReason = {});
    bool AskYesNo(std::string_view text);

    CRecoderHost* m_host;
    CRecoderJob m_job;
    CPathRecords* m_out = nullptr;  // where the records of a conversion go
    CPathRecords* m_observer = nullptr;  // Run's second consumer
    // m_out when it is a CLS writer, whose moves (nearly every record of a run)
    // are then called directly.
    CClsWriter* m_writer = nullptr;
    CTextReader* m_in = nullptr;    // the source during a conversion
    CRecordPlace m_place;           // the block in hand (its text as read), for its records
    std::uint64_t m_clsLine = 0;    // CLS lines the conversion's records take so far
    // 1-based source line on which the block in hand starts; 0 outside the blocks.
    std::uint64_t m_sourceLine = 0;
    std::uint64_t m_readerLine = 1;  // line the reader's next chunk starts on
    unsigned m_spare = 0;            // the m_lines buffer the next copied chunk goes to
    // The chunk after a block that does not end its line, read before that
    // block is converted (to know whether the line goes on).
    bool m_readAhead = false;
    const char* m_aheadText = nullptr;
    std::size_t m_aheadLength = 0;
    std::uint64_t m_aheadLine = 0;
};
