#pragma once
// The application's bundle: the directory of its resources (pages, images, string tables).
// Found, in this order: the directory set with setMainBundlePath (tests, the command line);
// ../share/cardlet/resources beside the running binary (an installed copy); resources/ beside the
// binary; the source tree's resources/ (a build tree; the source directory is compiled in).
// The bundle's own directory and its resource directory are the same directory here.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"

class NSBundle : public NSObject {
  public:
    static std::shared_ptr<NSBundle> mainBundle();
    // Points the main bundle at a directory (nothing: back to the search above). Any thread.
    static void setMainBundlePath(std::optional<std::filesystem::path> directory);

    explicit NSBundle(std::filesystem::path directory);

    std::string bundlePath() const;
    std::string resourcePath() const;
    // pathForResource:ofType: the resource's full path when the file exists, else nothing. The
    // name may carry its extension with an empty type; a name that tries to leave the resource
    // directory ("..", "/") finds nothing.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

    // localizedStringForKey:value:table: the translation of the key in the string table
    // (nothing: "Localizable") of the user's language (<language>.lproj/<table>.strings among the
    // resources, with entries "key" = "value";). Without one: the value when it is not empty, else
    // the key itself. Any thread.
    std::string localizedStringForKey(std::string_view key, std::string_view value,
                                      std::optional<std::string_view> table) const;

    // The languages looked up, most preferred first, from the locale settings (LC_ALL,
    // LC_MESSAGES, LANG; "de_DE.UTF-8" gives "de_DE" then "de").
    static std::vector<std::string> preferredLanguages();

  private:
    std::filesystem::path directory_;
};
