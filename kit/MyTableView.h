#pragma once
// The table that kit table screens make. Its reload first asks its data source to rebuild the
// model the rows come from, so that the counts and cells the platform then asks for are new.
#include "UIKit/UITableView.h"

// A data source that keeps a model of its own and rebuilds it on request.
class MyTableViewDataSource : public UITableViewDataSource {
  public:
    // Rebuilds the model; called by MyTableView just before every reload.
    virtual void reloadData() = 0;
};

class MyTableView : public UITableView {
  public:
    // The data source's reloadData (when it is a MyTableViewDataSource), then the platform's
    // reload.
    void reloadData() override;
};
