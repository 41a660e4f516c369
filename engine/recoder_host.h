// How the engine reaches its host: messages with an id and a severity, the one
// question it asks, progress that may ask the run to stop, and what each block
// did for hosts that follow a conversion block by block.
#pragma once

#include <cstdint>
#include <string_view>

#include "messages.h"

// The box a message is shown in: Information (an OK button, no icon) or Error
// (the error icon). What a message means is its severity, not its box.
enum class MessageKind { Information, Error };

// Where a message comes from and what it is.
struct CMessageContext {
    MessageId id = MessageId::Written;
    Severity severity = Severity::Info;
    // 1-based tape line of the block in hand; 0 for messages of the run as a whole.
    std::uint64_t sourceLine = 0;
    // For a file that could not be opened, read or written: the system's reason
    // ("Permission denied"); empty otherwise.
    std::string_view systemReason;
    // The block in hand as read (its tape bytes); empty outside the blocks.
    std::string_view block;
};

// Requests a block leaves pending for later blocks (they are written by the
// block kind that takes them).
struct CPendingRequests {
    bool toolHeader = false;  // the tool header is still to be written (no F word yet)
    bool stop = false;        // an M0 waits for a block without coordinates
    int mFunction = 0;        // the M function that waits; 0 none
    int cutcom = 0;           // 41 or 42: a compensation waits for a linear block; 0 none
    bool cutcomOff = false;   // a G40 waits for a linear block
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
    int plane = 0;                 // plane after the block: 17, 18, 19, or 0 for none chosen
    bool dwell = false;            // a G4 made the block a dwell
    bool noCoordinates = false;    // the block has no X, Y or Z word
    int toolNumber = 0;            // the tool number after the block (0: none named)
    CPendingRequests pending;      // what waits after the block
    std::uint64_t recordsWritten = 0;  // CLS lines ended so far, this block's included
};

// How a file run ended.
enum class RunResult {
    Converted,      // the CLS file is written and the success message shown
    SourceNotFound, // the source could not be opened
    Declined,       // the output exists and the user did not want it replaced
    Kept,           // the output exists and the job's policy keeps it
    CannotCreate,   // the output could not be created
    SameAsSource,   // the output would replace the source itself
    ReadFailed,     // the source failed while it was read; no output written
    WriteFailed,    // writing or closing the output failed; no output written
    Stopped,        // the host asked the run to stop; no output written
};

// The engine's only way out to the user. Every host supplies one.
class CRecoderHost {
public:
    virtual ~CRecoderHost() = default;
    // Shows a message modally; returns when the user has closed it.
    virtual void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) = 0;
    // Asks a Yes/No question; true unless the user chose No.
    virtual bool AskYesNo(std::string_view text) = 0;
    // Called as the source is read: bytes taken so far and its size (0 when
    // unknown), after a block each time the reader has taken more of the source,
    // and after every block for a host that takes block events. False asks the
    // run to stop: it then writes no CLS file, leaves an earlier one as it was
    // and ends as Stopped.
    virtual bool OnProgress(std::uint64_t /*bytesRead*/, std::uint64_t /*bytesTotal*/) { return true; }
    // Whether OnBlockDone is to be called: asked once at the start of each run.
    virtual bool WantsBlockEvents() const { return false; }
    // Called after each block has been converted, before the next one is taken.
    virtual void OnBlockDone(const CBlockEvent& /*block*/) {}
};
