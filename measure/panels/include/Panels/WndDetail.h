// The settings host at the bottom of the measuring view body: the window
// its settings panels sit in, one shown at a time.
#pragma once

#include "Panels/PanelFrame.h"

class CWndDetail : public QenoWindowImpl<CWndDetail> {
public:
    CWndDetail() = default;
    ~CWndDetail() override { ReleaseResources(); }

    BEGIN_MSG_MAP(CWndDetail)
        CHAIN_MSG_MAP(PanelMessageMap<CWndDetail>)
    END_MSG_MAP()
};
