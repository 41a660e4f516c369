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

class CRecoder;

// The engine's only way out to the user. Every host supplies one.
class CRecoderHost {
public:
    virtual ~CRecoderHost() = default;
    // Shows a message modally; returns when the user has closed it.
    virtual void ShowMessage(std::string_view text, MessageKind kind) = 0;
    // Asks a Yes/No question; true unless the user chose No.
    virtual bool AskYesNo(std::string_view text) = 0;
    // Called as the source is read: bytes taken so far and the source's size
    // (0 when unknown). Lets a window keep painting during long runs.
    virtual void OnProgress(std::uint64_t /*bytesRead*/, std::uint64_t /*bytesTotal*/) {}
    // Called after each block has been converted, before the next one is taken.
    virtual void OnBlockDone(const CRecoder& /*engine*/) {}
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

// The address words of one block as read from its text, before they touch the
// converter's state. Reading them needs nothing but the text, so a background
// reader can do it ahead of the conversion.
struct CBlockWords {
    static constexpr int kInlineG = 6;  // G numbers kept here; a block with more is read again
    std::uint16_t present = 0;    // bit 1 << slot: the letter's first occurrence has a number text
    std::uint16_t converted = 0;  // bit 1 << slot: and that text converted into the value below
    float x = 0, y = 0, z = 0, i = 0, j = 0, k = 0, f = 0;
    int t = 0, m = 0;
    std::uint8_t gCount = 0;      // G words with a number text
    std::uint8_t gConverted = 0;  // bit n: the n-th of them converted into g[n]
    int g[kInlineG] = {};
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
    // ParseBlock in two steps: reading the words (no state involved), then their
    // effect on the state. `text` is the block the words were read from.
    static void ScanWords(const char* text, CBlockWords& words);
    void ApplyWords(const CBlockWords& words, const char* text);
    int ExtractWord(const char* text, char letter, char* dest, std::size_t destSize) const;
    void EmitFeed(double code);
    void EmitBlock();
    void EmitCircleXY();
    void EmitCircleXZ();
    void EmitCircleYZ();

    // The output path Run derives from m_pathName and m_fileTitle (or m_outputPath).
    std::string OutputPath() const;

    void ShowMessage(std::string_view text, MessageKind kind);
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
    std::uint64_t m_nextSourceLine;
    CTextReader* m_inFile;   // the source during a run
    CClsWriter* m_outFile;   // the CLS output during a run

private:
    void StartRunState();
    void EmitCircle(int plane);
    void EmitCutcom(std::string_view keyword);
    bool ReadLine(char*& buffer, CBlockWords* words, std::uint64_t& line);
    // The words of a chunk as the reader's threads packed them; true when the
    // chunk ends its line.
    static bool UnpackWords(const char* packed, CBlockWords& words);
    void ShowPathMessage(std::string_view format, const std::string& path, MessageKind kind);

    std::uint64_t m_readerLine = 1;  // line the reader's next chunk starts on
    bool m_scanned = false;          // the reader's thread reads the words of each chunk
    CBlockWords m_words[2];          // their words, taking turns like the line buffers
    CBlockWords* m_curWords = &m_words[0];
    CBlockWords* m_nextWords = &m_words[1];
    std::size_t m_nextLength = 0;    // characters in m_nextLine
    char m_lines[2][kLineBuffer];    // the two line buffers behind m_curLine and m_nextLine
};
