/*
 * Records what the dialog and the engine report, and supplies the scripted input that drives both
 * in tests. Boxes from either source end up in one `messages` list, because the nested engine host
 * turns its calls into box messages and forwards them to the owning CTestHost. Questions take
 * their replies from a queue, and the dialog subclass can replace the clock and the file choice.
 * The free functions prepare tapes, run the engine alone for comparison and operate the dialog's
 * widgets.
 */
#include "ui_test_support.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

void CTestHost::ShowMessage(const CBoxMessage& m) {
    messages.push_back({std::string(m.text), m.kind, false, m.context.sourceLine, m.shown, m.severity, m.context.id});
    // The callback gets a reference into the vector, valid only until another message is recorded.
    if (onMessage) onMessage(messages.back());
}

bool CTestHost::AskYesNo(const CBoxMessage& m) {
    messages.push_back({std::string(m.text), m.kind, true, m.context.sourceLine, m.shown, m.severity, m.context.id});
    // Runs before the queue is looked at, so a callback can still push the answer to this very
    // question.
    if (onMessage) onMessage(messages.back());
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void CTestHost::CEngineHost::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    m_host.ShowMessage(BoxMessage(text, kind, context));
}

bool CTestHost::CEngineHost::AskYesNo(std::string_view text) {
    CBoxMessage m;
    m.text = text;
    m.shown = MessageBoxText(text);
    return m_host.AskYesNo(m);
}

void CTestHost::OnBlockDone(const CBlockEvent& block) {
    if (onBlock) onBlock(block);
}

QStringList CTestHost::Texts() const {
    QStringList texts;
    for (const Message& m : messages) texts << QString::fromStdString(m.text);
    return texts;
}

bool CTestHost::Has(std::string_view text) const {
    // Matches the whole unformatted text, not a part of it or what the box shows.
    for (const Message& m : messages)
        if (m.text == text) return true;
    return false;
}

long long CTestDlg::NowMs() const {
    if (clockStepMs == 0) return CRecoderDlg::NowMs();
    // With a step of 10 and `advance` at 500, the first look gives 510 and the next 520, since
    // `advance` is spent once.
    m_clock += clockStepMs + advance;
    advance = 0;
    return m_clock;
}

QString CTestDlg::ChooseFile() {
    ++chooseCalls;
    if (realChooser) return CRecoderDlg::ChooseFile();
    return choices.isEmpty() ? QString() : choices.takeFirst();
}

QByteArray SampleTape() {
    return QByteArrayLiteral(
        "%\r\n"
        "N001 G17 G01 X1000 Y-2550 F520 T1 M03\r\n"
        "N002 X0 Y500 Z-125\r\n"
        "N003 G02 X1000 Y1000 I1000 J0 F735\r\n"
        "N004 G03 X-500 Y500 I0 J500\r\n"
        "N005 G41 G01 X333 Y-777\r\n"
        "N006 G40 X-333 Z125 M05\r\n"
        "N007 G19 G02 Y1000 Z1000 J1000 K0 F4620\r\n"
        "N008 G17 G01 X12.5 Y-0.5 F399\r\n"
        "N009 M00\r\n"
        "N010 X100 M02\r\n");
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure too.
    return file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A file that can't be opened and an empty one give the same result.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

std::string ConvertWithoutWindow(const QByteArray& tape, const std::string& fileName, double x, double y, double z,
                                 CTestHost* messages) {
    // Declared before the engine so that it outlives it; its default answer says yes to any
    // question.
    CTestHost quiet;
    CRecoder engine(messages != nullptr ? messages->EngineHost() : quiet.EngineHost());
    engine.SetJob(MakeJob(fileName, {x, y, z}));
    std::string cls;
    engine.ConvertBuffer(std::string_view(tape.constData(), static_cast<std::size_t>(tape.size())), cls);
    return cls;
}

void TypeStartPoint(CRecoderDlg& dlg, const QString& x, const QString& y, const QString& z) {
    static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_START_X))->setText(x);
    static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_START_Y))->setText(y);
    static_cast<QLineEdit*>(dlg.Item(CRecoderDlg::IDC_START_Z))->setText(z);
}

void PressRun(CRecoderDlg& dlg) {
    // The click passes through the button's own event handling, so a disabled button starts
    // nothing.
    QTest::mouseClick(static_cast<QPushButton*>(dlg.Item(CRecoderDlg::IDC_RUN)), Qt::LeftButton);
}

CBoxMessage BoxOf(std::string_view text, Severity severity, MessageKind kind) {
    CMessageContext context;
    context.severity = severity;
    return BoxMessage(text, kind, context);
}
