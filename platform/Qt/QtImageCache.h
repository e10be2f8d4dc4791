#pragma once
// Decoded images, by the view platform image they come from. The platform keeps only the encoded
// bytes; decoding once per image (not once per paint) keeps scrolling smooth.
#include <QImage>
#include <map>
#include <memory>

class UIImage;

class QtImageCache {
  public:
    // The decoded image; a null image for bytes Qt cannot decode.
    const QImage& imageFor(const UIImage& image);
    // Forgets images whose platform image has gone.
    void prune();

  private:
    struct Entry {
        std::weak_ptr<const UIImage> owner;
        QImage image;
    };
    std::map<const UIImage*, Entry> entries_;
};
