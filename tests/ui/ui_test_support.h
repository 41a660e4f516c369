// Helpers of the dialog tests: a host that answers every message itself, a dialog
// whose file choice and beep are scripted, tapes and files on disk.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "recoder.h"
#include "recoder_dlg.h"

// Records every box of the dialog; answers the questions from `answers`, then
// `defaultAnswer`.
class CTestHost : public CDialogBoxes {
public:
    struct Message {
        std::string text;   // as the engine (or the dialog) gave it
        MessageKind kind;
        bool question;
        std::uint64_t line;  // the tape line the engine gave with it
        std::string shown;   // what the box shows
        Severity severity;
        MessageId id;
    };

    void ShowMessage(const CBoxMessage& message) override;
    bool AskYesNo(const CBoxMessage& question) override;
    void ShowFolderReport(const CFolderOutcome& outcome) override { reports.push_back(outcome); }
    // From the threads of a folder run's tapes too.
    void OnBlockDone(const CBlockEvent& block) override;
    bool WantsBlockEvents() const override { return true; }

    QStringList Texts() const;
    bool Has(std::string_view text) const;
    // The same records for an engine without a window.
    CRecoderHost* EngineHost() { return &m_engineHost; }

    std::vector<Message> messages;
    std::vector<CFolderOutcome> reports;  // the final lists of folder runs
    std::deque<bool> answers;
    bool defaultAnswer = true;
    std::function<void(const CBlockEvent&)> onBlock;
    std::function<void(const Message&)> onMessage;

private:
    class CEngineHost : public CRecoderHost {
    public:
        explicit CEngineHost(CTestHost& host) : m_host(host) {}
        void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
        bool AskYesNo(std::string_view text) override;

    private:
        CTestHost& m_host;
    };
    CEngineHost m_engineHost{*this};
};

// The real dialog with a scripted file choice, and a clock that the test moves.
class CTestDlg : public CRecoderDlg {
public:
    explicit CTestDlg(CDialogBoxes* host) : CRecoderDlg(nullptr, host) {}

    QStringList choices;       // what ChooseFile returns next; empty: a cancel
    bool realChooser = false;  // use the Open dialog itself
    int chooseCalls = 0;
    int beeps = 0;
    // With a step, every look at the clock moves it on by that many milliseconds
    // (plus what `advance` adds), whatever the machine's load; 0: the real clock.
    long long clockStepMs = 0;
    mutable long long advance = 0;

    long long NowMs() const override;

protected:
    QString ChooseFile() override;
    void Beep() override { ++beeps; }

private:
    mutable long long m_clock = 0;
};

// A small tape that selects planes, feeds, arcs, functions and compensation.
QByteArray SampleTape();

bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// What a fresh engine without a window makes of `tape` for the file name and
// start point given; the messages it shows go to `messages` when given.
std::string ConvertWithoutWindow(const QByteArray& tape, const std::string& fileName, double x, double y, double z,
                                 CTestHost* messages = nullptr);

// A box's message for `text` of the given severity (the text must outlive it).
CBoxMessage BoxOf(std::string_view text, Severity severity = Severity::Info,
                  MessageKind kind = MessageKind::Information);

// Sets the three start point fields and presses "Запуск . . .".
void TypeStartPoint(CRecoderDlg& dlg, const QString& x, const QString& y, const QString& z);
void PressRun(CRecoderDlg& dlg);
