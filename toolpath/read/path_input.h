// A tape or a CLS file read as the records of its tool path, for any tool: a
// CLS file through the CLS reader, a tape through the converter itself (its
// records rounded as the CLS file holds them), with the converter's messages
// and, for a tape, what each block left pending.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "messages.h"
#include "path_records.h"
#include "recoder_host.h"

// A message of the converter while it converts a tape.
struct CPathMessage {
    MessageId id = MessageId::Written;
    Severity severity = Severity::Info;
    std::uint64_t line = 0;   // tape line of the block; 0 for the run as a whole
    std::string_view text;    // UTF-8, the block or the path in place of its "%s"
    std::string_view block;   // the block as read
};

// What a consumer learns before the first record.
struct CPathBegin {
    bool isTape = false;
    std::string_view name;    // the file as named, or the name given to a text
    // Where the path stands before its first move: the tape's start point as
    // the CLS file writes it; for a CLS file its first FROM/ point, else the
    // origin (the FROM/ record itself moves nothing).
    Vec3 start;
    std::uint64_t size = 0;   // bytes of the file, 0 when unknown
};

// What a consumer learns after the last record.
struct CPathEnd {
    // Lines of the CLS file: those read, or those the conversion writes.
    std::uint64_t clsLines = 0;
    std::uint64_t blocks = 0;  // blocks of a tape
    bool complete = true;      // false: reading failed or was stopped
    // A Ctrl-Z ended the tape: the line it is on and how many lines with text
    // follow it (not converted).
    bool ctrlZ = false;
    std::uint64_t ctrlZLine = 0;
    std::uint64_t linesAfterCtrlZ = 0;
};

// A tool as the reading sees it: the records of the path and around them.
class CPathConsumer : public CPathRecords {
public:
    virtual void Begin(const CPathBegin& /*begin*/) {}
    virtual void Message(const CPathMessage& /*message*/) {}
    // Whether Block is called after each block of a tape (asked once per read).
    virtual bool WantsBlocks() const { return false; }
    virtual void Block(const CBlockEvent& /*block*/) {}
    virtual void End(const CPathEnd& /*end*/) {}
};

// Bytes read so far and the size (0 when unknown); false stops the reading.
using PathProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
// Every byte of the file, in order, as it is read (for a tape: also those after a
// Ctrl-Z, which the conversion leaves).
using PathBytes = std::function<void(std::string_view bytes)>;

enum class PathRead { Read, CannotOpen, ReadFailed, Stopped };

// A tape or a CLS file (its first bytes "TOOL PATH/"), in a file or in memory.
// It may be read more than once (the plot reads it twice), unless it is a pipe.
class CPathInput {
public:
    // `start`: the start point of the tool for a tape, mm.
    static CPathInput File(const std::string& path, const Vec3& start = {});
    // `bytes` must outlive the input; `name` is the file name a tape's TOOL PATH/ carries.
    static CPathInput Text(std::string_view bytes, const std::string& name, const Vec3& start = {});
    // Bytes read as a tape, or as a CLS file, whatever their first bytes.
    static CPathInput TapeText(std::string_view bytes, const std::string& name, const Vec3& start = {});
    static CPathInput ClsText(std::string_view bytes);
    // A file read as a CLS file whatever its first bytes.
    static CPathInput ClsFile(const std::string& path);

    // Reads the whole path into `to`: Begin, the records (messages and block
    // events among them), End. CannotOpen calls nothing.
    PathRead Read(CPathConsumer& to, const PathProgress& progress = {}, const PathBytes& bytes = {}) const;

    const std::string& Name() const { return m_name; }
    // Once read: a tape, a regular file (that can be read again), and the
    // system's reason when it could not be opened or read.
    bool IsTape() const { return m_isTape; }
    bool Rereadable() const { return m_rereadable; }
    const std::string& Error() const { return m_error; }

private:
    PathRead ReadBytes(class CByteSource& bytes, std::string_view head, std::uint64_t size, std::FILE* file,
                       CPathConsumer& to, const PathProgress& progress, const PathBytes& tap) const;

    enum class Kind { Detect, Tape, Cls };

    std::string m_name;
    Kind m_kind = Kind::Detect;
    std::string_view m_text;
    bool m_inMemory = false;
    Vec3 m_start;
    mutable bool m_isTape = false;
    mutable bool m_rereadable = true;
    mutable std::string m_error;
};
