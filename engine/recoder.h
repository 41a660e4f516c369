// CRecoder: converts an Н33 control program ("UP" tape) into a CLS cutter-location file.
//
// The engine is one object holding the whole state of a conversion. Its operations
// hand positions, words, flags and pending requests to one another through the
// members below, in the manner of the original converter; the host (CLI, dialog,
// tests) reaches the user only through CRecoderHost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cls_writer.h"
#include "text_reader.h"

enum class MessageKind { Information, Error };

// Where a message comes from.
struct CMessageContext {
    // 1-based tape line of the block in hand; 0 for messages of the run as a whole.
    std::uint64_t sourceLine = 0;
    // For a file that could not be opened, read or written: the system's reason
    // ("Permission denied"); empty otherwise.
    std::string_view systemReason;
};

// What a host learns of each block once it has been converted.
struct CBlockEvent {
    std::uint64_t sourceLine = 0;  // 1-based tape line the block comes from
    // The block as read: at most 98 characters, its line end included. A NUL in
    // it ends the text the parser reads, as it ends a C string.
    std::string_view text;
    bool continuesLine = false;    // a piece of a longer line, after the first piece
    bool lineGoesOn = false;       // a piece of a longer line that the next block continues
    int motion = 0;                // motion mode after the block: 1 linear, 2 and 3 circular
    std::uint64_t recordsWritten = 0;  // CLS lines ended so far, this block's included
};

// The engine's only way out to the user. Every host supplies one.
class CRecoderHost {
public:
    virtual ~CRecoderHost() = default;
    // Shows a message modally; returns when the user has closed it.
    virtual void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) = 0;
    // Asks a Yes/No question; true unless the user chose No.
    virtual bool AskYesNo(std::string_view text) = 0;
    // Called after each block: bytes of the source taken so far and its size (0
    // when unknown). Lets a window keep painting during long runs.
    virtual void OnProgress(std::uint64_t /*bytesRead*/, std::uint64_t /*bytesTotal*/) {}
    // Called after each block has been converted, before the next one is taken.
    virtual void OnBlockDone(const CBlockEvent& /*block*/) {}
};

// How a file run ended.
enum class RunResult {
    Converted,      // the CLS file is written and the success message shown
    SourceNotFound, // the source could not be opened
    Declined,       // the output exists and the user did not want it replaced
    CannotCreate,   // the output could not be created
    SameAsSource,   // the output would replace the source itself
    ReadFailed,     // the source failed while it was read; no output written
    WriteFailed,    // writing or closing the output failed; no output written
};

class CRecoder {
public:
    static constexpr std::size_t kLineBuffer = 100;  // line buffers, terminator included
    static constexpr std::size_t kLineChunk = 98;    // characters one read takes at most

    explicit CRecoder(CRecoderHost* host = nullptr);
    CRecoder(const CRecoder&) = delete;
    CRecoder& operator=(const CRecoder&) = delete;

    // --- operations ---------------------------------------------------------
    // One conversion of the file m_pathName into its CLS file.
    RunResult Run();
    // Steps of a run that need no files: header, run-start state, blocks, trailer.
    // Reads the source from `source` and writes the CLS to `out`. Returns false
    // when reading the source failed (the output is then incomplete).
    bool ConvertStream(CTextReader& source, CClsWriter& out);
    // Converts a whole source held in memory into `cls`, as Run would write it.
    // Returns false when a record could not be written (see CClsWriter::Failed).
    bool ConvertBuffer(std::string_view source, std::string& cls);

    void ClearBlock();
    void ParseBlock(char* text);
    int ExtractWord(const char* text, char letter, char* dest, std::size_t destSize) const;
    void EmitFeed(double code);
    void EmitBlock();
    void EmitCircleXY();
    void EmitCircleXZ();
    void EmitCircleYZ();

    // The output path Run derives from m_pathName and m_fileTitle (or m_outputPath).
    std::string OutputPath() const;

    // To the host, with the tape line of the block in hand (0 outside the blocks).
    void ShowMessage(std::string_view text, MessageKind kind, std::string_view systemReason = {});
    bool AskYesNo(std::string_view text);

    // --- host and job inputs -----------------------------------------------
    CRecoderHost* m_host;
    double m_startX, m_startY, m_startZ;  // start point of the tool, mm
    std::string m_pathName;   // full path of the source
    std::string m_fileName;   // source name with extension (TOOL PATH/ record)
    std::string m_fileTitle;  // source name without extension (output name)
    std::string m_outputPath; // when not empty, the CLS goes here instead

    // --- start point in single precision -----------------------------------
    float m_fromX, m_fromY, m_fromZ;

    // --- modal state --------------------------------------------------------
    int m_plane;          // 17, 18, 19 or none
    int m_motion;         // 1 linear, 2/3 circular
    int m_cutcom;         // 41/42: compensation requested
    int m_lastG;          // number of the last G word; 40 asks for CUTCOM/OFF
    int m_stopPending;    // M0 seen, STOP not yet written
    int m_mCode;          // pending M function, 0 none
    int m_toolNumber;     // 0: no tool named
    int m_toolPending;    // tool header still to be written
    int m_spindleStopped; // SPINDL/OFF already written in a block without coordinates

    // --- geometry, mm ---------------------------------------------------------
    double m_scale;
    double m_incX, m_incY, m_incZ;
    double m_incI, m_incJ, m_incK;
    double m_posX, m_posY, m_posZ;
    double m_prevX, m_prevY, m_prevZ;

    // --- per-block words and flags --------------------------------------------
    float m_wordX, m_wordY, m_wordZ;
    float m_wordI, m_wordJ, m_wordK;
    float m_wordF;
    int m_wordM;
    int m_feedPresent;
    int m_dwell;  // 0 or 4
    int m_noX, m_noY, m_noZ;

    // --- reading and writing --------------------------------------------------
    // The block in hand and the look-ahead line; they take turns in m_lines, so
    // moving the look-ahead line into place copies nothing.
    char* m_curLine;
    bool m_hasCur;
    char* m_nextLine;
    bool m_hasNext;
    char m_blockCopy[kLineBuffer];
    // 1-based source line on which the block in hand starts; 0 outside the blocks.
    std::uint64_t m_sourceLine;
    CTextReader* m_inFile;   // the source during a run
    CClsWriter* m_outFile;   // the CLS output during a run

private:
    struct CWords;  // the address words of one block as read from its text

    void StartRunState();
    void ApplyWords(const CWords& words, const char* text);
    void EmitCircle(int plane);
    void EmitCutcom(std::string_view keyword);
    // Reads the next chunk into `buffer`; its length, 0 at the end.
    std::size_t ReadLine(char* buffer, std::uint64_t& line);
    void ShowPathMessage(std::string_view format, const std::string& path, MessageKind kind,
                         std::string_view systemReason = {});

    std::uint64_t m_readerLine = 1;  // line the reader's next chunk starts on
    std::uint64_t m_nextSourceLine = 0;
    std::size_t m_curLength = 0;     // characters in m_curLine
    std::size_t m_nextLength = 0;    // characters in m_nextLine
    bool m_curContinues = false;     // the block in hand continues a longer line
    char m_lines[2][kLineBuffer];    // the two line buffers behind m_curLine and m_nextLine
};
