// The "Траектория" window of the Windows dialog: the last converted tool path
// drawn with GDI in the XY, XZ or YZ view (keys 1, 2, 3), fitted to the window,
// with the number of moves and arcs in its status line. Escape closes it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "drawing_path.h"

class CTrajectoryWnd {
public:
    CTrajectoryWnd() = default;
    ~CTrajectoryWnd();
    CTrajectoryWnd(const CTrajectoryWnd&) = delete;
    CTrajectoryWnd& operator=(const CTrajectoryWnd&) = delete;

    // Opens the window beside `owner`, or brings it forward when it is open.
    void Open(HWND owner);
    // Reads the CLS file (UTF-8 path) and shows its path; when it cannot be read
    // the window says why. False then.
    bool Load(const std::string& clsFile);

    HWND Window() const { return m_hWnd; }
    const std::string& StatusText() const { return m_status; }
    const CDrawingPath* Path() const { return m_path.get(); }
    PathView View() const { return m_view; }
    void SetView(PathView view);

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc, const RECT& area);

    HWND m_hWnd = nullptr;
    std::unique_ptr<CDrawingPath> m_path;
    std::string m_file;
    std::string m_status = "Траектория появится после преобразования";
    PathView m_view = PathView::XY;
};
