/*
 * Decodes an image at its first request and keeps the result under the image's address; a weak
 * owner tells whether that address still means the same object.
 */
#include "Qt/QtImageCache.h"

#include "UIKit/UIImage.h"

const QImage& QtImageCache::imageFor(const UIImage& image) {
    auto it = entries_.find(&image);
    // An entry whose owner has gone may be a new image at the same address: decode anew.
    if (it != entries_.end() && it->second.owner.lock().get() == &image)
        return it->second.image;
    Entry entry;
    // An image no shared_ptr owns leaves this empty, so its entry never matches: it is decoded at
    // every call.
    entry.owner = std::static_pointer_cast<const UIImage>(image.weak_from_this().lock());
    const NSData& data = image.data();
    entry.image = QImage::fromData(reinterpret_cast<const uchar*>(data.bytes()),
                                   static_cast<int>(data.length()));
    if (!entry.image.isNull())
        entry.image.setDevicePixelRatio(image.scale() > 0 ? image.scale() : 1);
    auto& slot = entries_[&image];
    slot = std::move(entry);
    return slot.image;
}

void QtImageCache::prune() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired())
            it = entries_.erase(it);
        else
            ++it;
    }
}
