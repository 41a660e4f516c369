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

// Records every message; answers the questions from `answers`, then `defaultAnswer`.
class CTestHost : public CRecoderHost {
public:
    struct Message {
        std::string text;
        MessageKind kind;
        bool question;
        std::uint64_t line;  // the tape line the engine gave with it
    };

    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    bool AskYesNo(std::string_view text) override;
    void OnBlockDone(const CBlockEvent& block) override;
    bool WantsBlockEvents() const override { return true; }

    QStringList Texts() const;
    bool Has(std::string_view text) const;

    std::vector<Message> messages;
    std::deque<bool> answers;
    bool defaultAnswer = true;
    std::function<void(const CBlockEvent&)> onBlock;
    std::function<void(const Message&)> onMessage;
};

// The real dialog with a scripted file choice.
class CTestDlg : public CRecoderDlg {
public:
    explicit CTestDlg(CRecoderHost* host) : CRecoderDlg(nullptr, host) {}

    QStringList choices;       // what ChooseFile returns next; empty: a cancel
    bool realChooser = false;  // use the Open dialog itself
    int chooseCalls = 0;
    int beeps = 0;

protected:
    QString ChooseFile() override;
    void Beep() override { ++beeps; }
};

// A small tape that selects planes, feeds, arcs, functions and compensation.
QByteArray SampleTape();

bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// What a fresh engine without a window makes of `tape` for the file name and
// start point given; the messages it shows go to `messages` when given.
std::string ConvertWithoutWindow(const QByteArray& tape, const std::string& fileName, double x, double y, double z,
                                 CTestHost* messages = nullptr);

// Sets the three start point fields and presses "Запуск . . .".
void TypeStartPoint(CRecoderDlg& dlg, const QString& x, const QString& y, const QString& z);
void PressRun(CRecoderDlg& dlg);
