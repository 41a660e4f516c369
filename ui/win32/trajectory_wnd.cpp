/*
 * Draws the path of a CLS file in a window of its own, projected onto one of three planes. Load
 * and SetView only store the path, the status text and the plane and mark the window for
 * repainting; Paint draws from that state when WM_PAINT arrives. Open and Load may come in either
 * order, as Load also works without a window. Closing only hides the window, so the loaded path
 * and the chosen plane are still there when it is opened again.
 */
#include "trajectory_wnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "file_io.h"
#include "job_inputs.h"

using morvex::Widen;

namespace {

constexpr wchar_t kClass[] = L"MorvexTrajectory";
// Pixels kept free on each side of the path, so fitting it takes 2 * 24 = 48 from the width and
// the height.
constexpr int kMargin = 24;
// Upper limit of line pieces for one arc, however far the view is magnified.
constexpr int kMaxChords = 256;

// How the view maps the path onto the drawing area.
struct CFrame {
    // Pixels per world unit.
    double scale = 1;
    double cx = 0, cy = 0;  // the world point at the middle
    int width = 0, height = 0;
    // Screen y grows downward, so the world's y is subtracted. With a 640 by 400 area, scale 10
    // and the middle at (0, 0), the point (5, 3) lands at 320 + 50 = 370 and 200 - 30 = 170.
    POINT At(Vec2 w) const {
        return POINT{static_cast<LONG>(std::lround(width / 2.0 + (w.x - cx) * scale)),
                     static_cast<LONG>(std::lround(height / 2.0 - (w.y - cy) * scale))};
    }
};

}  // namespace

// The link to the object is cut first, so the messages sent by DestroyWindow get default
// processing and don't reach an object that is going away.
CTrajectoryWnd::~CTrajectoryWnd() {
    if (m_hWnd != nullptr) {
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
}

void CTrajectoryWnd::Open(HWND owner) {
    if (m_hWnd == nullptr) {
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            // Any change of size repaints the whole area, because the scale depends on both
            // dimensions.
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Proc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32515));  // IDC_CROSS
            windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            windowClass.lpszClassName = kClass;
            return RegisterClassExW(&windowClass) != 0;
        }();
        (void)registered;
        // Beside the dialog, to its right, on the screen.
        RECT dialog{0, 0, 0, 0};
        if (owner != nullptr) GetWindowRect(owner, &dialog);
        const int width = 640, height = 480;
        // These values stand if the system call fails.
        RECT work{0, 0, 1024, 768};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int x = dialog.right + 8;
        // Without room on the right the window goes to the left, but not past the screen's edge.
        // For a dialog from 700 to 1300 on a work area 1920 wide, 1308 + 640 exceeds 1920, so x
        // becomes 700 - 8 - 640 = 52.
        if (x + width > work.right) x = std::max<int>(work.left, dialog.left - 8 - width);
        // std::clamp needs its lower bound not to exceed the upper one; the inner max ensures that
        // when the work area is less than 480 high.
        const int y = std::clamp<int>(dialog.top, work.top, std::max<int>(work.top, work.bottom - height));
        // The object travels as the creation parameter, which Proc picks up in WM_NCCREATE. As an
        // owned window it stays above the dialog and is destroyed with it.
        m_hWnd = CreateWindowExW(0, kClass, L"Траектория", WS_OVERLAPPEDWINDOW, x, y, width, height, owner, nullptr,
                                 GetModuleHandleW(nullptr), this);
    }
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    SetForegroundWindow(m_hWnd);
}

// Reads into a fresh object and swaps it in only when loading succeeded. On failure the old path
// is dropped too, so the drawing never shows a file other than the one in the status line.
bool CTrajectoryWnd::Load(const std::string& clsFile) {
    m_file = clsFile;
    auto path = std::make_unique<CDrawingPath>();
    std::string error;
    const DrawingLoad result =
        LoadDrawingPath(clsFile, kDefaultArcTolerance, [](double) { return true; }, *path, error);
    const bool loaded = result == DrawingLoad::Loaded;
    if (loaded) {
        m_path = std::move(path);
        m_status = FileNameOf(clsFile) + "   ходов: " + std::to_string(m_path->Moves()) +
                   ", дуг: " + std::to_string(m_path->Arcs());
        if (m_path->m_flaggedArcs > 0)
            m_status += ", с концом вне окружности: " + std::to_string(m_path->m_flaggedArcs);
    } else {
        m_path.reset();
        m_status = "Не удалось прочитать файл " + clsFile + (error.empty() ? std::string() : ": " + error);
    }
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, TRUE);
    return loaded;
}

void CTrajectoryWnd::SetView(PathView view) {
    m_view = view;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CALLBACK CTrajectoryWnd::Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come before this one find no object and get default processing. This one goes
    // on to DefWindowProcW as well, whose answer lets the creation continue.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CTrajectoryWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(hWnd, &paint);
            RECT client;
            GetClientRect(hWnd, &client);
            self->Paint(dc, client);
            EndPaint(hWnd, &paint);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                ShowWindow(hWnd, SW_HIDE);
                return 0;
            }
            if (wParam == '1' || wParam == '2' || wParam == '3') {
                // The key codes of the digits are their characters, so '2' - '1' = 1 selects the
                // view labelled XZ.
                self->SetView(static_cast<PathView>(wParam - '1'));
                return 0;
            }
            break;
        case WM_CLOSE:
            ShowWindow(hWnd, SW_HIDE);  // opened again from the dialog's menu
            return 0;
        case WM_NCDESTROY:
            // The owner may destroy this window first; with the handle cleared, the destructor
            // leaves it alone and Open would create a new one.
            self->m_hWnd = nullptr;
            break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

void CTrajectoryWnd::Paint(HDC dc, const RECT& area) {
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int statusHeight = metrics.tmHeight + 8;
    RECT drawing = area;
    // In a window lower than the status line the drawing area shrinks to nothing instead of
    // turning negative.
    drawing.bottom = std::max<LONG>(drawing.top, area.bottom - statusHeight);
    SetBkMode(dc, TRANSPARENT);

    // The status line: the file, its moves and arcs, and the view.
    static const char* const kViews[] = {"XY", "XZ", "YZ"};
    // The index reads both kViews and the path's extents, so it is held within 0 to 2.
    const int viewIndex = std::clamp(static_cast<int>(m_view), 0, 2);
    const std::wstring status = Widen(m_status + "   вид " + kViews[viewIndex] + " (клавиши 1, 2, 3)");
    RECT statusRect{area.left + 6, drawing.bottom + 4, area.right - 6, area.bottom};
    const RECT statusBand{area.left, drawing.bottom, area.right, area.bottom};
    FillRect(dc, &statusBand, GetSysColorBrush(COLOR_BTNFACE));
    DrawTextW(dc, status.c_str(), static_cast<int>(status.size()), &statusRect,
              DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);

    if (m_path && m_path->Moves() > 0) {
        const Box2& box = m_path->m_extents[viewIndex];
        CFrame frame;
        frame.width = drawing.right - drawing.left;
        frame.height = drawing.bottom - drawing.top;
        // The floor avoids dividing by zero for a flat path. In a drawing area of 640 by 448, a
        // box 100 wide and 0 high gives 592 / 100 = 5.92 across and a huge value down; the smaller
        // one is used, so the path fits both ways.
        const double w = std::max(box.Width(), 1e-6), h = std::max(box.Height(), 1e-6);
        frame.scale = std::min((frame.width - 2.0 * kMargin) / w, (frame.height - 2.0 * kMargin) / h);
        // A single point has no size to fit, and an area smaller than the margins gives no
        // positive scale; both fall back to 10 pixels per unit.
        if (!(frame.scale > 0) || box.Width() < 1e-6 && box.Height() < 1e-6) frame.scale = 10;
        frame.cx = (box.minX + box.maxX) / 2;
        frame.cy = (box.minY + box.maxY) / 2;

        const HPEN feedPen = CreatePen(PS_SOLID, 1, RGB(31, 119, 180));
        const HPEN noFeedPen = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
        const HPEN flaggedPen = CreatePen(PS_SOLID, 2, RGB(214, 39, 40));
        const HGDIOBJ oldPen = SelectObject(dc, feedPen);
        std::vector<POINT> points;
        for (std::size_t i = 0; i < m_path->Moves(); ++i) {
            const Vec3 start = m_path->Start(i), end = m_path->End(i);
            points.clear();
            points.push_back(frame.At(Project(m_view, start)));
            bool flagged = false;
            if (m_path->IsArc(i)) {
                const ClsArc arc = m_path->ArcOf(i);
                flagged = arc.flagged;
                Vec3 drawnEnd = end;
                // A flagged arc gets its own end from WrittenArc through drawnEnd, and the line
                // stops there, not at the move's end. For other arcs drawnEnd keeps the move's
                // end.
                const ArcGeometry g = arc.flagged ? WrittenArc(start, arc, end, &drawnEnd) : MakeArcGeometry(start, arc, end);
                if (!g.degenerate) {
                    // Half a pixel in world units is passed for choosing the number of chords,
                    // 0.05 at scale 10, so magnified arcs can get finer pieces.
                    const int n = std::clamp(ArcChords(g, 0.5 / frame.scale), 1, kMaxChords);
                    // Only the inner points are added: n = 4 gives a quarter, a half and three
                    // quarters of the sweep. The end is added separately below, which also makes a
                    // degenerate arc a straight line.
                    for (int k = 1; k < n; ++k) points.push_back(frame.At(Project(m_view, g.PointAt(g.sweep * k / n))));
                }
                points.push_back(frame.At(Project(m_view, drawnEnd)));
            } else {
                points.push_back(frame.At(Project(m_view, end)));
            }
            // A flagged arc is red whatever its feed; otherwise moves without feed are dotted grey
            // and the rest solid blue.
            SelectObject(dc, flagged ? flaggedPen : m_path->Feed(i) == kNoFeed ? noFeedPen : feedPen);
            Polyline(dc, points.data(), static_cast<int>(points.size()));
        }
        // The start point.
        const POINT s = frame.At(Project(m_view, m_path->m_start));
        SelectObject(dc, GetStockObject(BLACK_PEN));
        // Ellipse leaves out the right and bottom edges, so -4 and +5 give a circle 9 pixels wide
        // centred on the point.
        Ellipse(dc, s.x - 4, s.y - 4, s.x + 5, s.y + 5);
        // The old pen goes back first, since a pen still selected into a device context must not
        // be deleted.
        SelectObject(dc, oldPen);
        DeleteObject(feedPen);
        DeleteObject(noFeedPen);
        DeleteObject(flaggedPen);
    }
    SelectObject(dc, oldFont);
}
