#pragma once

#include "album/albumfaces.h"
#include "album/albumsession.h"
#include "platform/windowbus.h"

#include <QFont>
#include <QWidget>

#include <memory>

namespace quil::album {

// The texts' font: Arial whose whole line (ascent and descent) is 13
// pixels, as the strip's text rows are; a stand-in family with a taller line
// is made smaller rather than cut.
QFont AlbumTextFont();

// The album's skinned strip: three thumbnails a page, its buttons and page
// track. Everything it does is in AlbumSession; this draws and routes input.
class AlbumWnd : public QWidget {
public:
    AlbumWnd();

    AlbumSession& Session() { return m_session; }
    // The title on the bus; false when another album already has it.
    bool Register();
    // Starts the list afresh with the newest snapshot.
    void LoadNewestSnapshot();

    void AddSnapshot();
    void Quit();
    void ReloadSkin();
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Act(int control);
    void TrackTo(int y);
    void SaveAs();
    void RequestSnapshot();

    AlbumSession m_session;
    AlbumFaces m_faces;
    std::unique_ptr<RegisteredWindow> m_registration;
    int m_pressed = 0;
    int m_hot = 0;
    int m_dragOffset = 0;
    bool m_reloadingSkin = false;
    bool m_quitting = false;
};

}  // namespace quil::album
