// The ReMapping dialog and the Mapping To dialog it opens for one channel.
#pragma once

#include <QDialog>
#include <functional>

#include "tv/channels/channel_remapping.h"

class CTVTuner;
class QListWidget;

// Picks the new number of one channel; list 700 is an object name.
class CMappingToDlg : public QDialog {
    Q_OBJECT
public:
    CMappingToDlg(CTVTuner& tuner, unsigned char channel, const RemapTables& tables, QWidget* parent = nullptr);

    // OK and a double-click: with an entry selected, take it and close.
    void OnOK();
    const RemapTables& Tables() const { return m_tables; }

private:
    unsigned char m_channel;
    RemapTables m_tables;
    std::vector<unsigned char> m_listed;
    QListWidget* m_list;
};

class CReMappingDlg : public QDialog {
    Q_OBJECT
public:
    // Runs the Mapping To dialog for a channel on the given tables; true
    // and the tables changed when it ended with OK.
    using MappingToRunner = std::function<bool(unsigned char channel, RemapTables& tables)>;

    explicit CReMappingDlg(CTVTuner& tuner, QWidget* parent = nullptr);
    void SetMappingToRunner(MappingToRunner runner) { m_runner = std::move(runner); }

    void OnDblClkList();
    void OnReset();
    void OnOK();

private:
    void Fill();

    CTVTuner& m_tuner;
    ChannelRemapping m_remapping;
    QListWidget* m_list;
    MappingToRunner m_runner;
};
