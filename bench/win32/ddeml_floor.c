/* orvo-ddeml-floor: the floor of the Windows load run, the fastest DDEML client making the
 * plug-in's calls for each record straight to the sheet, nothing else:
 *   serial     per record, DdeConnect, one poke of its row, waited for, DdeDisconnect;
 *   reused     one conversation, a poke per record, each waited for;
 *   pipelined  one conversation, a poke per record without waiting (TIMEOUT_ASYNC), up to
 *              64 out at once, answered by XTYP_XACT_COMPLETE.
 * Prints "records=N seconds=S"; exits 1 when a call fails or the answers stop coming.
 *
 *   orvo-ddeml-floor SERVICE TOPIC COUNT serial|reused|pipelined
 */

#include <windows.h>
#include <ddeml.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxOut = 64, kTimeoutMs = 3000, kStalledMs = 10000 };

static DWORD instance;
static long answered;

static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                  HSZ item, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
    (void)format, (void)conversation, (void)topic, (void)item, (void)data1, (void)data2;
    if (type == XTYP_XACT_COMPLETE && data != NULL) ++answered;
    return NULL;
}

/* Pokes the record's text into the first cell of its row. */
static int poke(HCONV conversation, long row, DWORD timeout) {
    char item[48];
    char data[32];
    HSZ name;
    DWORD result = 0;
    HDDEDATA answer;
    snprintf(item, sizeof item, "R%ldC1:R%ldC1", row, row);
    snprintf(data, sizeof data, "floor %ld", row);
    name = DdeCreateStringHandleA(instance, item, CP_WINANSI);
    answer = DdeClientTransaction((LPBYTE)data, (DWORD)strlen(data) + 1, conversation, name,
                                  CF_TEXT, XTYP_POKE, timeout, &result);
    DdeFreeStringHandle(instance, name);
    return answer != NULL && (timeout == TIMEOUT_ASYNC || (LOWORD(result) & DDE_FACK) != 0);
}

/* Runs the messages that carry the answers; 0 when none came for kStalledMs. */
static int pump(long before) {
    const ULONGLONG until = GetTickCount64() + kStalledMs;
    MSG message;
    while (answered == before) {
        if (GetTickCount64() > until) return 0;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    return 1;
}

static int serial(HSZ service, HSZ topic, long count) {
    long row;
    for (row = 1; row <= count; ++row) {
        HCONV conversation = DdeConnect(instance, service, topic, NULL);
        const int ok = conversation != NULL && poke(conversation, row, kTimeoutMs);
        if (conversation != NULL) DdeDisconnect(conversation);
        if (!ok) return 0;
    }
    return 1;
}

static int reused(HSZ service, HSZ topic, long count) {
    HCONV conversation = DdeConnect(instance, service, topic, NULL);
    long row;
    int ok = conversation != NULL;
    for (row = 1; ok && row <= count; ++row) ok = poke(conversation, row, kTimeoutMs);
    if (conversation != NULL) DdeDisconnect(conversation);
    return ok;
}

static int pipelined(HSZ service, HSZ topic, long count) {
    HCONV conversation = DdeConnect(instance, service, topic, NULL);
    long row;
    if (conversation == NULL) return 0;
    for (row = 1; row <= count; ++row) {
        while (row - 1 - answered >= kMaxOut) {
            if (!pump(answered)) return 0;
        }
        if (!poke(conversation, row, TIMEOUT_ASYNC)) return 0;
    }
    while (answered < count) {
        if (!pump(answered)) {
            fprintf(stderr, "answers stopped after %ld of %ld\n", answered, count);
            return 0;
        }
    }
    DdeDisconnect(conversation);
    return 1;
}

int main(int argc, char** argv) {
    LARGE_INTEGER frequency, start, end;
    HSZ service, topic;
    long count;
    int ok;
    const char* mode = argc == 5 ? argv[4] : "";
    if (strcmp(mode, "serial") != 0 && strcmp(mode, "reused") != 0 &&
        strcmp(mode, "pipelined") != 0) {
        fputs("usage: orvo-ddeml-floor SERVICE TOPIC COUNT serial|reused|pipelined\n", stderr);
        return 2;
    }
    count = strtol(argv[3], NULL, 10);
    if (DdeInitializeA(&instance, callback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) !=
        DMLERR_NO_ERROR) {
        return 1;
    }
    service = DdeCreateStringHandleA(instance, argv[1], CP_WINANSI);
    topic = DdeCreateStringHandleA(instance, argv[2], CP_WINANSI);
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    ok = strcmp(mode, "serial") == 0   ? serial(service, topic, count)
         : strcmp(mode, "reused") == 0 ? reused(service, topic, count)
                                       : pipelined(service, topic, count);
    QueryPerformanceCounter(&end);
    printf("records=%ld seconds=%.3f\n", ok ? count : answered,
           (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart);
    DdeUninitialize(instance);
    return ok ? 0 : 1;
}
