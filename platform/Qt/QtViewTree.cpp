#include "Qt/QtViewTree.h"

void QtForEachShownView(const std::shared_ptr<UIView>& root,
                        const std::function<void(const std::shared_ptr<UIView>&)>& visit) {
    if (!root || root->isHidden() || root->alpha() <= 0)
        return;
    visit(root);
    // A copy: a visit may change the tree (a web view told its height lays out anew).
    const auto subviews = root->subviews();
    for (const auto& subview : subviews)
        QtForEachShownView(subview, visit);
}
