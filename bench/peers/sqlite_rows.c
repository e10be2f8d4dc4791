/* The peer of `cardlet contacts`, `show`, `send` and `export` in the start-up benchmark: the least
 * a C program can do to answer from the same book. It opens the SQLite file as cardlet does
 * (read-write) and prints "ID<TAB>name" of
 *   first    the first person,
 *   all      every person (what `cardlet contacts` prints),
 *   NAME     the first person with that composite name, through the name index. */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: sqlite_rows BOOK first|all|NAME\n", stderr);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        return 1;
    const char* sql =
        "SELECT id, composite_name FROM person WHERE composite_name = ?1 "
        "ORDER BY id LIMIT 1";
    if (strcmp(argv[2], "first") == 0)
        sql = "SELECT id, composite_name FROM person ORDER BY id LIMIT 1";
    else if (strcmp(argv[2], "all") == 0)
        sql = "SELECT id, composite_name FROM person ORDER BY id";
    sqlite3_stmt* s = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK)
        return 1;
    if (sqlite3_bind_parameter_count(s) == 1)
        sqlite3_bind_text(s, 1, argv[2], -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW)
        printf("%lld\t%s\n", sqlite3_column_int64(s, 0), (const char*)sqlite3_column_text(s, 1));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return fflush(stdout) == 0 ? 0 : 1;
}
