// The "Video Source" page: radio buttons and a check box over
// VideoSourceForm. It reads the device each time it is shown and writes it
// when the host invokes apply().
#pragma once

#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;

namespace quil::proppage {

class KsPropertyAccess;
class VideoSourceForm;
struct MuteMemory;

class VideoSourcePage : public QWidget {
    Q_OBJECT
public:
    VideoSourcePage(std::unique_ptr<KsPropertyAccess> device, MuteMemory& memory, QWidget* parent = nullptr);
    ~VideoSourcePage() override;

    Q_INVOKABLE void apply();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowForm();
    void ReadButtons();

    std::unique_ptr<KsPropertyAccess> m_device;
    std::unique_ptr<VideoSourceForm> m_form;
    QButtonGroup* m_standards;
    QButtonGroup* m_sources;
    QCheckBox* m_mute;
};

}  // namespace quil::proppage
