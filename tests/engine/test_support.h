// Helpers shared by the engine tests: a host that records what the engine says,
// and conversions of tapes held in strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "job_inputs.h"
#include "cls_writer.h"
#include "recoder.h"
#include "recoder_probe.h"

// A locale whose decimal point is a comma (scripts/setup.sh generates it on Linux).
#ifdef _WIN32
inline constexpr const char* kCommaLocale = "Russian_Russia.1251";
#else
inline constexpr const char* kCommaLocale = "ru_RU.UTF-8";
#endif

struct RecordedMessage {
    std::string text;
    MessageKind kind;
    MessageId id;
    Severity severity;
    std::uint64_t line;  // the tape line the engine gave with the message
    std::string reason;  // the system's reason the engine gave with it
};

class RecordingHost : public CRecoderHost {
public:
    explicit RecordingHost(bool answer = true) : m_answer(answer) {}
    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override {
        messages.push_back({std::string(text), kind, context.id, context.severity, context.sourceLine,
                            std::string(context.systemReason)});
    }
    bool AskYesNo(std::string_view text) override {
        questions.emplace_back(text);
        return m_answer;
    }
    std::vector<RecordedMessage> messages;
    std::vector<std::string> questions;

private:
    bool m_answer;
};

// Splits CLS bytes at CR LF; a lone LF or CR stays inside its line.
inline std::vector<std::string> ClsLines(std::string_view cls) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = cls.find("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(cls.substr(pos));
            return lines;
        }
        lines.emplace_back(cls.substr(pos, end - pos));
        pos = end + 2;
    }
}

// An engine with its recording host, converting tapes in memory.
struct Converter {
    RecordingHost host;
    CRecoder engine{&host};
    CRecoderJob job = MakeJob("PROG.UP");  // given to the engine at every conversion
    CRecoderState& State() { return CRecoderProbe(engine).State(); }
    std::string Convert(std::string_view tape) {
        engine.SetJob(job);
        std::string cls;
        engine.ConvertBuffer(tape, cls);
        return cls;
    }
    // The records between the four header records and the trailer.
    std::vector<std::string> Body(std::string_view tape) {
        std::vector<std::string> lines = ClsLines(Convert(tape));
        lines.erase(lines.begin(), lines.begin() + 4);
        lines.pop_back();  // END-OF-PATH
        lines.pop_back();  // PAINT/TOOL,NOMORE
        if (!lines.empty() && lines.back() == "SPINDL/OFF" && !State().m_spindleStopped) lines.pop_back();
        return lines;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : host.messages) texts.push_back(m.text);
        return texts;
    }
};
