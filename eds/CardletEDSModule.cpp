// libcardlet-eds.so: Evolution Data Server's address books for Cardlet, loaded by
// Classes/CardletEDS.cpp only when one is used. It speaks vCard text to the application and
// libebook to the server, and links no Cardlet code (see CardletEDS.h).
//
// Learned by running it headless: e_book_client_connect_sync with a positive wait waits the whole
// timeout when no GLib main loop runs in the calling thread, so books are connected on a thread
// that runs one (the signal thread below); the
// local backend keeps inline pictures as files in its own folder; it does not refuse a write made
// from an old copy and keeps REV to the second, so a save compares what it read with what is
// stored, itself, before writing.
#include <libebook/libebook.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "Classes/ABContentTag.h"
#include "Classes/CardletEDS.h"

namespace {

struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error)
            g_error_free(error);
    }
    GError** out() { return &error; }
    std::string message() const { return error ? error->message : "unknown error"; }
};

template <class T>
struct GObjectRef {
    T* object = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* o) : object(o) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (object)
            g_object_unref(object);
    }
    T* get() const { return object; }
    T* release() {
        T* o = object;
        object = nullptr;
        return o;
    }
};

void freeContacts(GSList* contacts) {
    g_slist_free_full(contacts, g_object_unref);
}

std::string vcardText(EContact* contact) {
    gchar* text = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The tag of a stored contact's card, whatever the order of its properties: the server hands
// the same contact out with its UID in another place depending on how it is asked for (one
// contact, or a query), so the tag is of its unfolded lines, sorted.
std::string revisionTag(std::string_view text) {
    std::string unfolded;
    unfolded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 2 < text.size() && text[i + 1] == '\n' &&
            (text[i + 2] == ' ' || text[i + 2] == '\t')) {
            i += 2;
            continue;
        }
        unfolded += text[i];
    }
    std::vector<std::string_view> lines;
    std::string_view rest = unfolded;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    sorted.reserve(unfolded.size() + lines.size());
    for (std::string_view line : lines) {
        sorted += line;
        sorted += '\n';
    }
    return ABContentTag(sorted);
}

// Whether a picture file is one that Evolution Data Server keeps itself (the local book's photos
// folder, or a backend's cache): only those are read back into the card. A card that came from a
// server may name any other file of this machine.
bool isServerPictureFile(const char* uri) {
    if (!uri || !g_str_has_prefix(uri, "file://"))
        return false;
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (!path)
        return false;
    char* real = realpath(path, nullptr);
    g_free(path);
    if (!real)
        return false;
    bool inside = false;
    for (const gchar* base : {e_get_user_data_dir(), e_get_user_cache_dir()}) {
        char* realBase = realpath(base, nullptr);
        if (realBase) {
            const std::string prefix = std::string(realBase) + "/addressbook/";
            inside |= std::strncmp(real, prefix.c_str(), prefix.size()) == 0;
            free(realBase);
        }
    }
    free(real);
    return inside;
}

CardletEDSCard cardOf(EContact* contact) {
    CardletEDSCard card;
    const char* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
    card.uid = uid ? uid : "";
    std::string stored = vcardText(contact);
    card.revision = revisionTag(stored);
    bool local = false;
    for (EContactField field : {E_CONTACT_PHOTO, E_CONTACT_LOGO}) {
        auto* photo = static_cast<EContactPhoto*>(e_contact_get(contact, field));
        if (photo) {
            local |= photo->type == E_CONTACT_PHOTO_TYPE_URI &&
                     isServerPictureFile(e_contact_photo_get_uri(photo));
            e_contact_photo_free(photo);
        }
    }
    if (local) {
        // A copy, so that the contact the caller holds stays as the server gave it.
        GObjectRef<EContact> copy(e_contact_duplicate(contact));
        GErrorHolder error;
        if (e_contact_inline_local_photos(copy.get(), error.out())) {
            card.text = vcardText(copy.get());
            return card;
        }
    }
    card.text = std::move(stored);
    return card;
}

// One thread with its own GLib main context per process, on which the books' views deliver the
// changes other programs make. Created on first use and never stopped: the process ends it.
class SignalThread {
  public:
    static SignalThread& shared() {
        static auto* thread = new SignalThread;
        return *thread;
    }
    GMainContext* context() const { return context_; }
    // Runs fn on the thread and waits for it.
    void run(const std::function<void()>& fn) {
        struct Call {
            const std::function<void()>* fn = nullptr;
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
        } call;
        call.fn = &fn;
        g_main_context_invoke(
            context_,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Call*>(data);
                (*c->fn)();
                std::lock_guard lock(c->mutex);
                c->finished = true;
                c->done.notify_all();
                return G_SOURCE_REMOVE;
            },
            &call);
        std::unique_lock lock(call.mutex);
        call.done.wait(lock, [&] { return call.finished; });
    }

  private:
    SignalThread() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
        std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
        }).detach();
    }
    GMainContext* context_;
    GMainLoop* loop_;
};

// ---- sources ------------------------------------------------------------------------------------

std::mutex gRegistryMutex;
ESourceRegistry* gRegistry = nullptr;

ESourceRegistry* registry(std::string* error) {
    std::lock_guard lock(gRegistryMutex);
    if (gRegistry)
        return gRegistry;
    GErrorHolder failure;
    // Made on the signal thread, whose loop keeps its list of sources current: sources added
    // while Cardlet runs (a new account) are then found.
    SignalThread::shared().run(
        [&] { gRegistry = e_source_registry_new_sync(nullptr, failure.out()); });
    if (!gRegistry && error)
        *error = "Evolution Data Server does not answer on the session bus: " + failure.message();
    return gRegistry;
}

CardletEDSSource describe(ESourceRegistry* r, ESource* source) {
    CardletEDSSource s;
    s.uid = e_source_get_uid(source);
    const char* name = e_source_get_display_name(source);
    s.name = name ? name : s.uid;
    s.enabled = e_source_registry_check_enabled(r, source);
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_ADDRESS_BOOK)) {
        auto* extension =
            E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_ADDRESS_BOOK));
        const char* backend = e_source_backend_get_backend_name(extension);
        s.backend = backend ? backend : "";
    }
    // Only the address is taken: whether the server answers is checked by the program after a
    // save, not by the module.
    if (s.backend != "local" && e_source_has_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND)) {
        auto* webdav =
            E_SOURCE_WEBDAV(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND));
        if (GUri* uri = e_source_webdav_dup_uri(webdav)) {
            const char* host = g_uri_get_host(uri);
            s.serverHost = host ? host : "";
            s.serverPort = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 0;
            if (s.serverPort == 0)
                s.serverPort = g_strcmp0(g_uri_get_scheme(uri), "http") == 0 ? 80 : 443;
            g_uri_unref(uri);
        }
    }
    if (ESource* fallback = e_source_registry_ref_default_address_book(r)) {
        s.isDefault = e_source_equal(fallback, source);
        g_object_unref(fallback);
    }
    return s;
}

bool listSources(std::vector<CardletEDSSource>& sources, std::string* error) {
    sources.clear();
    ESourceRegistry* r = registry(error);
    if (!r)
        return false;
    GList* list = e_source_registry_list_sources(r, E_SOURCE_EXTENSION_ADDRESS_BOOK);
    for (GList* l = list; l; l = l->next)
        sources.push_back(describe(r, E_SOURCE(l->data)));
    g_list_free_full(list, g_object_unref);
    std::stable_sort(sources.begin(), sources.end(),
                     [](const auto& a, const auto& b) { return a.isDefault && !b.isDefault; });
    return true;
}

// The query that every contact matches (an empty text is no query to the server).
const std::string& everyContact() {
    static const std::string sexp = [] {
        EBookQuery* q = e_book_query_any_field_contains("");
        gchar* text = e_book_query_to_string(q);
        e_book_query_unref(q);
        std::string out = text;
        g_free(text);
        return out;
    }();
    return sexp;
}

// ---- one book -----------------------------------------------------------------------------------

class Book final : public CardletEDSBook {
  public:
    Book(CardletEDSSource source, EBookClient* client)
        : source_(std::move(source)), client_(client) {}

    const CardletEDSSource& source() const override { return source_; }
    bool readOnly() const override { return e_client_is_readonly(E_CLIENT(client_)); }

    bool allCards(std::vector<CardletEDSCard>& cards, std::string* error) override {
        return query(everyContact().c_str(), cards, error);
    }

    bool allUIDs(std::vector<std::string>& out, std::string* error) override {
        out.clear();
        GSList* uids = nullptr;
        GErrorHolder failure;
        if (!e_book_client_get_contacts_uids_sync(client_, everyContact().c_str(), &uids, nullptr,
                                                  failure.out()))
            return fail(error, failure);
        for (GSList* u = uids; u; u = u->next)
            out.emplace_back(static_cast<const char*>(u->data));
        g_slist_free_full(uids, g_free);
        return true;
    }

    bool cardsWithFullName(std::string_view name, std::vector<CardletEDSCard>& cards,
                           std::string* error) override {
        const std::string text(name);
        EBookQuery* q = e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_IS, text.c_str());
        gchar* sexp = e_book_query_to_string(q);
        e_book_query_unref(q);
        const bool ok = query(sexp, cards, error);
        g_free(sexp);
        return ok;
    }

    bool card(std::string_view uid, std::optional<CardletEDSCard>& card,
              std::string* error) override {
        card.reset();
        EContact* contact = nullptr;
        GErrorHolder failure;
        const std::string id(uid);
        if (!e_book_client_get_contact_sync(client_, id.c_str(), &contact, nullptr,
                                            failure.out())) {
            if (g_error_matches(failure.error, E_BOOK_CLIENT_ERROR,
                                E_BOOK_CLIENT_ERROR_CONTACT_NOT_FOUND))
                return true;
            return fail(error, failure);
        }
        card = cardOf(contact);
        g_object_unref(contact);
        return true;
    }

    CardletEDSFailure write(const CardletEDSChanges& changes, std::string* error) override {
        std::lock_guard lock(writeMutex_);
        std::vector<const CardletEDSChanges::Update*> modified;
        for (const CardletEDSChanges::Update& update : changes.updated) {
            if (!update.text.empty())
                modified.push_back(&update);
        }
        const bool writes = !modified.empty() || !changes.added.empty() || !changes.removed.empty();
        if (writes && readOnly()) {
            if (error)
                *error = "it is read-only";
            return CardletEDSFailure::ReadOnly;
        }
        // What is updated must still be as it was read.
        for (const CardletEDSChanges::Update& update : changes.updated) {
            std::optional<CardletEDSCard> stored;
            std::string why;
            if (!card(update.uid, stored, &why)) {
                if (error)
                    *error = why;
                return CardletEDSFailure::Store;
            }
            if (!stored) {
                if (error)
                    *error = "contact " + update.uid + " has been deleted by another program";
                return CardletEDSFailure::Conflict;
            }
            if (stored->revision != update.revision) {
                if (error)
                    *error = "contact " + update.uid + " was changed by another program";
                return CardletEDSFailure::Conflict;
            }
        }
        std::vector<std::string> addedUIDs;
        if (!changes.added.empty()) {
            GSList* contacts = nullptr;
            for (const std::string& text : changes.added)
                contacts = g_slist_append(contacts, e_contact_new_from_vcard(text.c_str()));
            GSList* uids = nullptr;
            GErrorHolder failure;
            const bool added = e_book_client_add_contacts_sync(
                client_, contacts, E_BOOK_OPERATION_FLAG_NONE, &uids, nullptr, failure.out());
            freeContacts(contacts);
            for (GSList* u = uids; u; u = u->next)
                addedUIDs.emplace_back(static_cast<const char*>(u->data));
            g_slist_free_full(uids, g_free);
            if (!added)
                return failWith(error, failure);
        }
        if (!modified.empty()) {
            GSList* contacts = nullptr;
            for (const CardletEDSChanges::Update* update : modified)
                contacts = g_slist_append(contacts, e_contact_new_from_vcard_with_uid(
                                                        update->text.c_str(), update->uid.c_str()));
            GErrorHolder failure;
            const bool modified = e_book_client_modify_contacts_sync(
                client_, contacts, E_BOOK_OPERATION_FLAG_CONFLICT_FAIL, nullptr, failure.out());
            freeContacts(contacts);
            if (!modified) {
                takeOut(addedUIDs);
                if (g_error_matches(failure.error, E_CLIENT_ERROR, E_CLIENT_ERROR_OUT_OF_SYNC)) {
                    if (error)
                        *error = "a contact was changed on the server meanwhile";
                    return CardletEDSFailure::Conflict;
                }
                return failWith(error, failure);
            }
        }
        if (!changes.removed.empty()) {
            GSList* uids = nullptr;
            for (const std::string& uid : changes.removed)
                uids = g_slist_append(uids, const_cast<char*>(uid.c_str()));
            GErrorHolder failure;
            const bool removed = e_book_client_remove_contacts_sync(
                client_, uids, E_BOOK_OPERATION_FLAG_NONE, nullptr, failure.out());
            g_slist_free(uids);
            if (!removed && !g_error_matches(failure.error, E_BOOK_CLIENT_ERROR,
                                             E_BOOK_CLIENT_ERROR_CONTACT_NOT_FOUND)) {
                if (error)
                    *error = "only partly saved: the removals failed: " + failure.message();
                return CardletEDSFailure::Store;
            }
        }
        return CardletEDSFailure::None;
    }

    void setChangeHandler(std::function<void()> handler) override {
        {
            std::lock_guard lock(handlerMutex_);
            handler_ = std::move(handler);
        }
        std::call_once(viewStarted_, [this] { startView(); });
    }

  private:
    static bool fail(std::string* error, const GErrorHolder& failure) {
        if (error)
            *error = failure.message();
        return false;
    }
    static CardletEDSFailure failWith(std::string* error, const GErrorHolder& failure) {
        if (error)
            *error = failure.message();
        if (g_error_matches(failure.error, E_CLIENT_ERROR, E_CLIENT_ERROR_PERMISSION_DENIED))
            return CardletEDSFailure::ReadOnly;
        return CardletEDSFailure::Store;
    }

    bool query(const char* sexp, std::vector<CardletEDSCard>& cards, std::string* error) {
        cards.clear();
        GSList* contacts = nullptr;
        GErrorHolder failure;
        if (!e_book_client_get_contacts_sync(client_, sexp, &contacts, nullptr, failure.out()))
            return fail(error, failure);
        for (GSList* c = contacts; c; c = c->next)
            cards.push_back(cardOf(E_CONTACT(c->data)));
        freeContacts(contacts);
        return true;
    }

    // Takes contacts this save added out again, after a later step failed.
    void takeOut(const std::vector<std::string>& uids) {
        if (uids.empty())
            return;
        GSList* list = nullptr;
        for (const std::string& uid : uids)
            list = g_slist_append(list, const_cast<char*>(uid.c_str()));
        (void)e_book_client_remove_contacts_sync(client_, list, E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                                 nullptr);
        g_slist_free(list);
    }

    void changed() {
        std::function<void()> handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        if (handler)
            handler();
    }

    // The view's signals are delivered in the main context that is the thread default where it
    // is made: the signal thread's.
    void startView() {
        SignalThread::shared().run([this] {
            EBookClientView* view = nullptr;
            GErrorHolder failure;
            if (!e_book_client_get_view_sync(client_, everyContact().c_str(), &view, nullptr,
                                             failure.out()))
                return;  // no live updates; reads still see every change
            e_book_client_view_set_flags(view, E_BOOK_CLIENT_VIEW_FLAGS_NONE, nullptr);
            auto notify = G_CALLBACK(+[](EBookClientView*, const GSList*, gpointer self) {
                static_cast<Book*>(self)->changed();
            });
            g_signal_connect(view, "objects-added", notify, this);
            g_signal_connect(view, "objects-modified", notify, this);
            g_signal_connect(view, "objects-removed", notify, this);
            e_book_client_view_start(view, nullptr);
            view_ = view;  // kept for the life of the process
        });
    }

    CardletEDSSource source_;
    EBookClient* client_;
    std::mutex writeMutex_;
    std::mutex handlerMutex_;
    std::function<void()> handler_;
    std::once_flag viewStarted_;
    EBookClientView* view_ = nullptr;
};

// How long a book kept on a server may take to come online when it is opened: until then the
// server's book reads as read-only. A server that cannot be reached costs this once per process.
constexpr guint32 kConnectSeconds = 15;

// Connects on the signal thread, whose loop runs while the backend comes online (a connection
// that waits from a thread without a running loop waits its whole time), and waits for it here.
EClient* connectWaiting(ESource* source, GErrorHolder& failure) {
    struct Call {
        ESource* source;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        EClient* client = nullptr;
        GError** error = nullptr;
    } call;
    call.source = source;
    call.error = failure.out();
    g_main_context_invoke(
        SignalThread::shared().context(),
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            e_book_client_connect(
                c->source, kConnectSeconds, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    auto* c = static_cast<Call*>(data);
                    GError* error = nullptr;
                    EClient* client = e_book_client_connect_finish(result, &error);
                    std::lock_guard lock(c->mutex);
                    c->client = client;
                    if (error)
                        g_propagate_error(c->error, error);
                    c->finished = true;
                    c->done.notify_all();
                },
                c);
            return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock lock(call.mutex);
    call.done.wait(lock, [&] { return call.finished; });
    return call.client;
}

std::mutex gBooksMutex;
std::map<std::string, std::shared_ptr<Book>>& books() {
    static auto* all = new std::map<std::string, std::shared_ptr<Book>>;
    return *all;
}

std::shared_ptr<CardletEDSBook> openBook(const std::string& sourceUID, std::string* error) {
    ESourceRegistry* r = registry(error);
    if (!r)
        return nullptr;
    GObjectRef<ESource> source(sourceUID.empty()
                                   ? e_source_registry_ref_default_address_book(r)
                                   : e_source_registry_ref_source(r, sourceUID.c_str()));
    if (!source.get() || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK)) {
        if (error)
            *error = sourceUID.empty() ? "there is no default address book"
                                       : "there is no address book " + sourceUID;
        return nullptr;
    }
    const std::string uid = e_source_get_uid(source.get());
    std::lock_guard lock(gBooksMutex);
    if (auto it = books().find(uid); it != books().end())
        return it->second;
    GErrorHolder failure;
    EClient* client = connectWaiting(source.get(), failure);
    if (!client) {
        if (error)
            *error = "cannot connect to \"" + std::string(e_source_get_display_name(source.get())) +
                     "\": " + failure.message();
        return nullptr;
    }
    // A book synced with a server (CardDAV, Google) fetches what other devices changed now,
    // rather than at its next scheduled refresh; the reads of this run see it once it is in.
    if (e_client_check_refresh_supported(client)) {
        SignalThread::shared().run([client] {
            e_client_refresh(
                client, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                    (void)e_client_refresh_finish(E_CLIENT(source), result, nullptr);
                },
                nullptr);
        });
    }
    auto book = std::make_shared<Book>(describe(r, source.get()), E_BOOK_CLIENT(client));
    books().emplace(uid, book);
    return book;
}

const CardletEDSModuleAPI kAPI = {kCardletEDSModuleVersion, listSources, openBook};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CardletEDSModuleAPI* cardletEDSModule() {
    return &kAPI;
}
