#include "kit/MyTableView.h"

#include <memory>

void MyTableView::reloadData() {
    // The model first, so that the reload below reads the new one.
    if (auto source = std::dynamic_pointer_cast<MyTableViewDataSource>(dataSource()))
        source->reloadData();
    UITableView::reloadData();
}
