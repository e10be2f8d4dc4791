#pragma once
// A store over a folder of vCard files, the way khard, vdirsyncer, aerc and KDE's vCard-directory
// resource keep contacts: one card per .vcf file, the file named by the contact's UID.
//
// It lives in this layer, not with the other stores under platform/AddressBook, because it reads
// and writes cards with ABVCardMapper, which is application code; the book gets it through
// ABAddressBookCreateWithStore and never learns which store it talks to.
//
// - A file is written whole: a hidden temporary file in the folder, fsync, rename over the old
//   one, fsync of the folder; a crash leaves each file old or new, never half written.
// - A file's revision is a tag of its content and its file's stamp, so a save refuses to
//   overwrite a file that another program changed since it was read, even within the same second.
// - What the record has no place for (categories, other programs' X- fields) is carried over
//   from the file into the rewritten card; files nobody changed through Cardlet are never touched.
// - A file that cannot be read as one card is skipped, reported once in the log, and never
//   written over, renamed or deleted.
// - Identifiers: each file name gets one the first time this process sees it and keeps it while
//   the process runs, in every book over the same folder. Parsed cards are cached by file name,
//   modification time, size and inode, so walking the folder again only stats the files; the
//   names, UIDs and revisions are also kept in a name cache on disk (under the user's cache
//   directory), so that a new process finds a name by reading only the files that have it.
// - Saves of several Cardlet processes are serialised with an advisory lock on the folder itself.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AddressBook/ABStore.h"

class ABVdirStore final : public ABStore {
  public:
    struct SkippedFile {
        std::string name;    // the file's name in the folder
        std::string reason;  // why it could not be read
    };

    ABVdirStore() = default;
    ~ABVdirStore() override;
    ABVdirStore(const ABVdirStore&) = delete;
    ABVdirStore& operator=(const ABVdirStore&) = delete;

    // The folder must exist and be a directory that can be read (a book is never made up in a
    // place the user did not create); the error names it otherwise.
    [[nodiscard]] bool initWithDirectory(const std::filesystem::path& directory, CFErrorRef* error);

    const std::filesystem::path& directory() const { return directory_; }
    // The files the last walk of the folder skipped, by name.
    std::vector<SkippedFile> skippedFiles() const;
    // The file that holds the person, or an empty path when none does.
    std::filesystem::path fileOf(ABRecordID id) const;

    // Forgets every card parsed in this process (identifiers stay) and takes the name cache from
    // disk again, as a new process starts: for benchmarks of a first start.
    static void forgetParsedCards();

    bool loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) override;
    bool loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                    CFErrorRef* error) override;
    bool findFirstWithCompositeName(std::string_view name,
                                    const std::function<bool(ABRecordID)>& accept,
                                    std::optional<ABStoredPerson>& found,
                                    CFErrorRef* error) override;
    // Names only, from the folder's listing, the files' stamps and the name cache: only files
    // not in the cache with their current stamp are read. The same people as loadPeople.
    bool loadCompositeNames(std::vector<ABStoredName>& names, CFErrorRef* error) override;
    bool loadPeopleList(ABPeopleList& list, CFErrorRef* error) override;
    bool containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) override;
    bool countPeople(CFIndex& count, CFErrorRef* error) override;
    bool write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* error) override;

    struct Folder;

  private:
    std::filesystem::path directory_;
    std::shared_ptr<Folder> folder_;
};
