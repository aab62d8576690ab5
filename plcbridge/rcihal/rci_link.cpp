// Command link to the controller's port 8080: address and control mode,
// connection life, frame queues, sending, and cutting the replies out of the
// byte stream.

#include "plcbridge/rcihal/rci_link.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_utils.h"

namespace plcbridge {

SOCKET_INFO socket_cmd;
char SERVER_IP[20];
// Copy of robot_ctrl_mode that the send thread checks each time a connection starts; init_network
// sets both together.
int rb_ctrl_flag;

static const char *const kRobotConfig = "/usr/local/etc/web/robot/robot.config";

// Must run before socket_thread starts, because socket_info_init copies SERVER_IP once and
// reconnects keep using that copy.
int init_network(void)
{
    char value[LINELEN + 1];
    int line = 0;
    int ifIndex = 0;
    memset(value, 0, sizeof value);
    // Without the key the index stays 0, so eth0 is used. An index of 2 reads eth2_IP from section
    // eth2.
    if (ConfigFindEntry(kRobotConfig, "IP", "WebAPP_IP_flag", &line, value) == 0) ifIndex = atoi(value);

    char section[32];
    char key[32];
    snprintf(section, sizeof section, "eth%d", ifIndex);
    snprintf(key, sizeof key, "eth%d_IP", ifIndex);
    memset(value, 0, sizeof value);
    if (ConfigFindEntry(kRobotConfig, section, key, &line, value) == 0) {
        // The precision caps the text at 19 characters, which with the NUL fills the 20 bytes of
        // SERVER_IP. On a failed lookup the previous address stays.
        snprintf(SERVER_IP, sizeof SERVER_IP, "%.19s", value);
    }
    CLog(&logger, "SERVER_IP: %s \n", SERVER_IP);

    memset(value, 0, sizeof value);
    if (ConfigFindEntry(EX_DEVICE_CFG, "ROBOT_CTRL", "ROBOT_CTRL_MODE", &line, value) == 0) {
        m_robot_ctrl_param.robot_ctrl_mode = atoi(value);
        rb_ctrl_flag = m_robot_ctrl_param.robot_ctrl_mode;
        CLog(&logger, "robot_ctrl_mode: %d \n", m_robot_ctrl_param.robot_ctrl_mode);
    }
    return 0;
}

int socket_connect_status(const SOCKET_INFO *s) { return __atomic_load_n(&s->connect_status, __ATOMIC_SEQ_CST); }

int socket_queues_ready(const SOCKET_INFO *s) { return __atomic_load_n(&s->queues_ready, __ATOMIC_ACQUIRE); }

void socket_set_connect_status(SOCKET_INFO *s, int status)
{
    __atomic_store_n(&s->connect_status, status, __ATOMIC_SEQ_CST);
}

// ---- queues ---------------------------------------------------------------

int createnode(COMMAND_INTERACTION *e, int id, const char *text)
{
    // Makes a private copy of the text, so the caller's buffer may change afterwards. Until a
    // queue takes the record over, the caller owns msgcontent and has to free it. msghead stays -1
    // until a real head is assigned.
    memset(e, 0, sizeof *e);
    e->cmdid = -1;
    e->msghead = -1;
    e->motion_state = 0;
    e->type = id;
    size_t len = strlen(text);
    e->msgcontent = static_cast<char *>(calloc(len + 1, 1));
    if (e->msgcontent == nullptr) {
        perror("calloc");
        return -1;
    }
    memcpy(e->msgcontent, text, len);
    e->msglen = static_cast<int32_t>(len);
    return 0;
}

// Creates a dummy node that never carries data: an empty queue has rear equal to front, and the
// first entry is front->next. This lets appending and removing work without a special case for the
// empty queue.
int initquene(LinkQuene *q)
{
    q->front = static_cast<QNode *>(calloc(1, sizeof(QNode)));
    if (q->front == nullptr) {
        printf("malloc failed\n");
        q->rear = nullptr;
        return -1;
    }
    q->front->next = nullptr;
    q->rear = q->front;
    return 0;
}

int enquene(LinkQuene *q, const COMMAND_INTERACTION *e)
{
    QNode *node = static_cast<QNode *>(calloc(1, sizeof(QNode)));
    if (node == nullptr) {
        printf("malloc failed\n");
        return -1;
    }
    // Copies the record but not its text, so the node now owns the same msgcontent pointer. The
    // caller must not free it after success. The caller also has to hold the queue's mutex.
    node->data = *e;
    node->next = nullptr;
    q->rear->next = node;
    q->rear = node;
    return 0;
}

// Finds the entry by msghead alone and frees both node and text, so any pointer to that entry is
// invalid afterwards.
int dequene(LinkQuene *q, const COMMAND_INTERACTION *e)
{
    QNode *prev = q->front;
    for (QNode *node = prev->next; node != nullptr; prev = node, node = node->next) {
        if (node->data.msghead != e->msghead) continue;
        prev->next = node->next;
        // When the last entry goes, rear has to step back, or the next append would write into
        // freed memory.
        if (q->rear == node) q->rear = prev;
        free(node->data.msgcontent);
        free(node);
        return 0;
    }
    printf("error: not found QElemType e\n");
    return -1;
}

void clearquene(LinkQuene *q)
{
    // Makes clearing, and so destroying, harmless on a queue whose dummy node does not exist.
    if (q->front == nullptr) return;
    QNode *node = q->front->next;
    while (node != nullptr) {
        QNode *next = node->next;
        free(node->data.msgcontent);
        free(node);
        node = next;
    }
    q->front->next = nullptr;
    q->rear = q->front;
}

void destroyquene(LinkQuene *q)
{
    clearquene(q);
    free(q->front);
    q->front = nullptr;
    q->rear = nullptr;
}

void socket_info_init(SOCKET_INFO *s, int port)
{
    // The other threads read the two status words at any time and the rest
    // only once the queues are ready: those two are stored whole, not filled.
    __atomic_store_n(&s->queues_ready, 0, __ATOMIC_RELEASE);
    // The status goes to 0 before the queues are built, so socket_enquene refuses work instead of
    // touching queues that are not there yet.
    socket_set_connect_status(s, 0);
    s->fd = 0;
    memset(s->client_ip, 0, sizeof s->client_ip);
    memset(s->server_ip, 0, sizeof s->server_ip);
    s->client_port = 0;
    s->t_socket_send = s->t_socket_recv = 0;
    // NextHead advances before it returns, so the first frame carries head 2; 1 comes up only
    // after the counter wraps.
    s->msghead = 1;
    s->select_timeout = 1;
    s->server_port = port;
    snprintf(s->server_ip, sizeof s->server_ip, "%s", SERVER_IP);
    initquene(&s->quene);
    initquene(&s->im_quene);
    initquene(&s->move_quene);
    initquene(&s->jog_quene);
    initquene(&s->quene_377);
    pthread_mutex_init(&s->mut, nullptr);
    pthread_mutex_init(&s->mute, nullptr);
    pthread_mutex_init(&s->im_mute, nullptr);
    pthread_mutex_init(&s->move_mute, nullptr);
    pthread_mutex_init(&s->jog_mute, nullptr);
    pthread_mutex_init(&s->mute_377, nullptr);
    // Stored last with release order: a thread that reads 1 through socket_queues_ready also sees
    // the finished queues and mutexes.
    __atomic_store_n(&s->queues_ready, 1, __ATOMIC_RELEASE);
}

// Call it only when no thread uses the link any more, since it destroys the mutexes and sets the
// queue pointers to null.
void socket_info_release(SOCKET_INFO *s)
{
    destroyquene(&s->quene);
    destroyquene(&s->im_quene);
    destroyquene(&s->move_quene);
    destroyquene(&s->jog_quene);
    destroyquene(&s->quene_377);
    pthread_mutex_destroy(&s->mut);
    pthread_mutex_destroy(&s->mute);
    pthread_mutex_destroy(&s->im_mute);
    pthread_mutex_destroy(&s->move_mute);
    pthread_mutex_destroy(&s->jog_mute);
    pthread_mutex_destroy(&s->mute_377);
}

// ---- queuing --------------------------------------------------------------

static int NextHead(SOCKET_INFO *s)
{
    pthread_mutex_lock(&s->mut);
    // Heads run from 1 to SOCKET_MSGHEAD_MAX and then start again at 1, so a head is unique only
    // among recent frames. The lock keeps two callers from getting the same one.
    s->msghead = s->msghead < SOCKET_MSGHEAD_MAX ? s->msghead + 1 : 1;
    int head = s->msghead;
    pthread_mutex_unlock(&s->mut);
    return head;
}

// Appends the frame record to the normal or the immediate queue; the queue
// takes over its text.
static int AppendFrame(SOCKET_INFO *s, COMMAND_INTERACTION *frame, int cmd_type)
{
    // Only cmd_type 1 selects the normal queue; any other value goes to the immediate queue, which
    // is sent first.
    LinkQuene *q = cmd_type == 1 ? &s->quene : &s->im_quene;
    pthread_mutex_t *m = cmd_type == 1 ? &s->mute : &s->im_mute;
    pthread_mutex_lock(m);
    int rc = enquene(q, frame);
    pthread_mutex_unlock(m);
    // Frees the text when the append fails, so after this call the caller never owns it, whatever
    // the result.
    if (rc != 0) free(frame->msgcontent);
    return rc;
}

// Returns the positive head of the queued frame, or -1. Success means queued, not sent: the send
// thread picks the frame up later.
int socket_enquene(SOCKET_INFO *s, int id, const char *text, int cmd_type)
{
    if (socket_connect_status(s) == 0) return -1;
    COMMAND_INTERACTION frame;
    if (createnode(&frame, id, text) != 0) return -1;
    frame.msghead = NextHead(s);
    if (AppendFrame(s, &frame, cmd_type) != 0) return -1;
    return frame.msghead;
}

// Queues a frame together with a record that waits for its reply, both under the same head. The
// function takes over entry's text in every case: afterwards entry->msgcontent is null, either
// freed on failure or held by the pending queue.
int socket_enquene_pending(SOCKET_INFO *s, int id, const char *text, int cmd_type, COMMAND_INTERACTION *entry,
                           LinkQuene *pending, pthread_mutex_t *pendingLock)
{
    COMMAND_INTERACTION frame;
    if (socket_connect_status(s) == 0 || createnode(&frame, id, text) != 0) {
        free(entry->msgcontent);
        entry->msgcontent = nullptr;
        return -1;
    }
    int head = NextHead(s);
    frame.msghead = head;
    entry->msghead = head;

    // The entry waits in its queue before the frame can leave, so the reply
    // always finds it.
    pthread_mutex_lock(pendingLock);
    QNode *prev = pending->front;
    for (QNode *node = prev->next; node != nullptr; prev = node, node = node->next) {
        // After the counter has wrapped, an unanswered entry may still hold this head. It is
        // removed first, so a reply cannot be matched to the old command. The break is needed
        // because node has just been freed.
        if (node->data.msghead == head) {
            dequene(pending, &node->data);
            break;
        }
    }
    int rc = enquene(pending, entry);
    pthread_mutex_unlock(pendingLock);
    if (rc != 0) {
        free(entry->msgcontent);
        entry->msgcontent = nullptr;
        free(frame.msgcontent);
        return -1;
    }
    entry->msgcontent = nullptr;  // owned by the pending queue now
    // The pending lock is already released here, so the two queue locks are never held together
    // and cannot deadlock against each other.
    if (AppendFrame(s, &frame, cmd_type) != 0) {
        pthread_mutex_lock(pendingLock);
        COMMAND_INTERACTION key;
        memset(&key, 0, sizeof key);
        // dequene compares only msghead, so a zeroed record with the head filled in is enough to
        // take the waiting entry back. AppendFrame has already freed the frame's text.
        key.msghead = head;
        dequene(pending, &key);
        pthread_mutex_unlock(pendingLock);
        return -1;
    }
    return head;
}

// Asks the kernel for the TCP state, which also reveals a peer that closed, because the state then
// leaves TCP_ESTABLISHED. It only ever lowers the status, and the message appears once per loss
// since the status is 0 afterwards.
int SocketConnected(SOCKET_INFO *s)
{
    struct tcp_info info;
    socklen_t len = sizeof info;
    memset(&info, 0, sizeof info);
    if (getsockopt(s->fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_ESTABLISHED) return 0;
    if (socket_connect_status(s) != 0) printf("socket disconnected\n");
    socket_set_connect_status(s, 0);
    return -1;
}

// ---- sending --------------------------------------------------------------

int socket_send(SOCKET_INFO *s, const COMMAND_INTERACTION *e)
{
    // The 24 covers the fixed parts: two 4-character markers, five III separators of 3 and the
    // final NUL, so 8 + 15 + 1. The numbers and the text are added on top.
    size_t size = static_cast<size_t>(get_n_len(e->msghead) + get_n_len(e->type) + get_n_len(e->msglen)) +
                  static_cast<size_t>(e->msglen) + 24;
    char *buf = static_cast<char *>(calloc(size, 1));
    if (buf == nullptr) {
        perror("calloc");
        return -1;
    }
    // Head 7, type 813 and the text "ok" give /f/bIII7III813III2IIIokIII/b/f. The length field
    // counts the text only.
    int n = snprintf(buf, size, "/f/bIII%dIII%dIII%dIII%sIII/b/f", e->msghead, e->type, e->msglen, e->msgcontent);
    size_t total = n > 0 ? static_cast<size_t>(n) : 0;
    if (total >= size) total = size - 1;
    CLog(&kxpvl_logger, "sendbuf:%s\n", buf);
    int rc = 0;
    for (size_t off = 0; off < total;) {
        size_t piece = total - off < SOCKET_SEND_PIECE ? total - off : SOCKET_SEND_PIECE;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process by default.
        ssize_t sent = send(s->fd, buf + off, piece, MSG_NOSIGNAL);
        // A short send counts as a failure too: part of the frame is already out, so the link is
        // marked down and not continued from the middle.
        if (sent != static_cast<ssize_t>(piece)) {
            perror("send");
            socket_set_connect_status(s, 0);
            rc = -1;
            break;
        }
        off += piece;
    }
    free(buf);
    return rc;
}

// Sends the oldest entry of q and removes it; 1 sent, 0 empty, -1 failed.
static int SendOldest(SOCKET_INFO *s, LinkQuene *q, pthread_mutex_t *m)
{
    pthread_mutex_lock(m);
    QNode *node = q->front->next;
    if (node == nullptr) {
        pthread_mutex_unlock(m);
        return 0;
    }
    // Entries are appended behind the oldest one only, so the oldest stays
    // valid while the lock is held for the send.
    int rc = socket_send(s, &node->data);
    // Removed only after a complete send, so a frame that failed stays at the front of its queue.
    if (rc == 0) dequene(q, &node->data);
    pthread_mutex_unlock(m);
    if (rc != 0) {
        CLog(&kxpvl_logger, "sock cmd fd:%d send err\n", s->fd);
        return -1;
    }
    return 1;
}

// Empties the immediate queue first and then sends at most one normal frame, so an immediate frame
// queued meanwhile waits behind one normal frame at the most.
int socket_send_pass(SOCKET_INFO *s)
{
    int sent = 0;
    for (;;) {
        int rc = SendOldest(s, &s->im_quene, &s->im_mute);
        if (rc <= 0) break;
        ++sent;
    }
    // A failed immediate send may have cleared the status; the check then keeps a normal frame off
    // a broken link.
    if (socket_connect_status(s) != 0 && SendOldest(s, &s->quene, &s->mute) == 1) ++sent;
    return sent;
}

void *socket_send_thread(void *arg)
{
    SOCKET_INFO *s = static_cast<SOCKET_INFO *>(arg);
    // Runs on every new connection, because socket_thread starts this thread afresh each time. The
    // request joins the normal queue behind anything already waiting there.
    if (rb_ctrl_flag == 1) {
        CLog(&logger, "+++socket_send_thread robot_ctrl_mode:%d\n", rb_ctrl_flag);
        char text[32];
        snprintf(text, sizeof text, "SetRobotFCIMode(%d)", 1);
        socket_enquene(s, 813, text, 1);
    }
    struct timespec pause = {0, 1000000L};
    for (;;) {
        SocketConnected(s);
        if (socket_connect_status(s) == 0) break;
        socket_send_pass(s);
        // With one normal frame per pass and a pause of at least 1 ms, normal commands leave at
        // fewer than 1000 per second.
        nanosleep(&pause, nullptr);
    }
    return nullptr;
}

// ---- receiving ------------------------------------------------------------

int socket_pkg_handle(char *pending, char *frame, size_t frameSize)
{
    while (pending[0] != '\0') {
        char *head = strstr(pending, "/f/b");
        char *tail = strstr(pending, "/b/f");
        if (head == nullptr) {
            printf("socket_pkg_handle Incomplete package!\n");
            pending[0] = '\0';
            return 0;
        }
        // A frame has started but not ended: pending is kept as it is, so the next bytes can
        // complete it.
        if (tail == nullptr) return 0;
        if (tail < head) {
            printf("Error package\n");
            // A tail before the first head belongs to no complete frame. Everything up to the head
            // is dropped, so the text gets shorter and the loop always moves on.
            memmove(pending, head, strlen(head) + 1);
            continue;
        }
        char *end = tail + 4;
        size_t len = static_cast<size_t>(end - head);
        // A frame that does not fit with its NUL is removed from pending but not returned; the
        // loop then looks for the next one.
        if (len < frameSize) {
            memcpy(frame, head, len);
            frame[len] = '\0';
        } else {
            frame[0] = '\0';
        }
        memmove(pending, end, strlen(end) + 1);
        if (len < frameSize) return 1;
    }
    return 0;
}

// Splits a frame at III into six pieces: head marker, message head, type, length, text, tail
// marker. On success the caller owns the list and frees it with a count of 6; on failure *list
// stays null and the pieces are already freed.
int socket_check_frame(const char *frame, char ***list)
{
    int count = 0;
    char **pieces = nullptr;
    *list = nullptr;
    if (string_to_string_list(frame, "III", &count, &pieces) != 1) {
        printf("string to string list\n");
        return -1;
    }
    bool complete = count == 6;
    for (int i = 0; complete && i < count; ++i) complete = pieces[i] != nullptr;
    if (!complete) {
        printf("size_package = %d\n", count);
        printf("string to string list\n");
        string_list_free(&pieces, count);
        return -1;
    }
    // The length field must equal the number of bytes in the text: a text "ok" needs a 2. This
    // catches frames whose text was cut or merged.
    if (atoi(pieces[3]) != static_cast<int>(strlen(pieces[4]))) {
        printf("socket cmd LEN error\n");
        string_list_free(&pieces, count);
        return -1;
    }
    *list = pieces;
    return 0;
}

// Adds received bytes to the text left over from earlier calls and hands each valid frame to
// handle_recv_data. Returns how many were handed over. pending must be a NUL-terminated buffer of
// SOCKET_RECV_BUF_SIZE bytes.
int socket_recv_bytes(SOCKET_INFO *s, char *pending, const char *bytes, size_t n)
{
    size_t have = strlen(pending);
    if (n >= SOCKET_RECV_BUF_SIZE) return 0;
    // The comparison includes equality because the NUL needs one more byte. When the new bytes do
    // not fit, the unfinished older text is given up and collecting starts again with them.
    if (have + n >= SOCKET_RECV_BUF_SIZE) {
        pending[0] = '\0';
        have = 0;
    }
    memcpy(pending + have, bytes, n);
    pending[have + n] = '\0';
    // A NUL inside the bytes ends the text there, as with any C string.

    int dispatched = 0;
    char *frame = static_cast<char *>(malloc(SOCKET_RECV_BUF_SIZE));
    if (frame == nullptr) return 0;
    while (socket_pkg_handle(pending, frame, SOCKET_RECV_BUF_SIZE) == 1) {
        char **pieces = nullptr;
        // A malformed frame is skipped without ending the loop, since valid frames may follow it
        // in the same text.
        if (socket_check_frame(frame, &pieces) != 0) continue;
        CLog(&kxpvl_logger, "recv data from socket server is:%s\r\n", frame);
        handle_recv_data(s, atoi(pieces[1]), pieces[2], atoi(pieces[3]), pieces[4]);
        string_list_free(&pieces, 6);
        ++dispatched;
    }
    free(frame);
    return dispatched;
}

void *socket_recv_thread(void *arg)
{
    SOCKET_INFO *s = static_cast<SOCKET_INFO *>(arg);
    char *pending = static_cast<char *>(calloc(SOCKET_RECV_BUF_SIZE, 1));
    char *bytes = static_cast<char *>(malloc(SOCKET_RECV_BUF_SIZE));
    if (pending == nullptr || bytes == nullptr) {
        free(pending);
        free(bytes);
        socket_set_connect_status(s, 0);
        return nullptr;
    }
    for (;;) {
        // Reading one byte less than the buffer keeps n below the limit that socket_recv_bytes
        // accepts.
        ssize_t n = recv(s->fd, bytes, SOCKET_RECV_BUF_SIZE - 1, 0);
        // 0 means the peer closed the connection, a negative value an error. Either way the
        // cleared status makes the send thread leave its loop, and socket_thread then reconnects.
        if (n <= 0) {
            printf("sock cmd/file perror recv : fd %d len %zd errno %d %s\n", s->fd, n, errno, strerror(errno));
            socket_set_connect_status(s, 0);
            break;
        }
        socket_recv_bytes(s, pending, bytes, static_cast<size_t>(n));
    }
    free(pending);
    free(bytes);
    return nullptr;
}

// ---- connection life ------------------------------------------------------

void socket_mark_connected(SOCKET_INFO *s, int fd)
{
    s->fd = fd;
    // Set after fd, so a thread that sees status 1 also finds the new descriptor.
    socket_set_connect_status(s, 1);
    CLog(&logger, "Socket connect success: sockfd = %d\tserver_ip = %s\t server_port = %d\n", fd, s->server_ip,
         s->server_port);
}

void link_sleep_ms(long ms)
{
    // Splits the time as timespec needs it: 1500 ms become 1 s and 500000000 ns. A signal can end
    // the sleep early, as nanosleep is not resumed.
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Empties a queue and reports the cmdids of its entries, oldest first. Reading and clearing happen
// under one lock, so no entry can slip in between and vanish unreported. At most max ids are
// stored, but the whole queue is cleared regardless.
int pending_take_all(LinkQuene *q, pthread_mutex_t *m, int *ids, int max)
{
    int n = 0;
    pthread_mutex_lock(m);
    for (QNode *node = q->front->next; node != nullptr; node = node->next)
        if (n < max) ids[n++] = node->data.cmdid;
    clearquene(q);
    pthread_mutex_unlock(m);
    return n;
}

// Returns a connected descriptor, -2 when no socket could be created, or -1 for an invalid address
// or a failed connect. The socket is closed again before -1 is returned.
int socket_connect_to(const char *ip, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -2;
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, ip, &addr.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    // On an idle connection, probing starts after 10 s and three unanswered probes 1 s apart end
    // it, so a silently vanished peer is noticed after about 13 s.
    int on = 1, idle = 10, interval = 1, probes = 3;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    return fd;
}

void *socket_thread(void *arg)
{
    // The port number travels inside the pointer argument itself, so there is nothing to
    // dereference or free.
    int port = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    if (port != 8080) return nullptr;
    SOCKET_INFO *s = &socket_cmd;
    // Done once, outside the loop: queues, mutexes and the head counter carry over from one
    // connection to the next.
    socket_info_init(s, port);
    struct timespec second = {1, 0};
    for (;;) {
        int fd = socket_connect_to(s->server_ip, s->server_port);
        if (fd == -2) printf("socket create fail\n");
        if (fd == -1) printf("socket thread connect fail\n");
        if (fd < 0) {
            nanosleep(&second, nullptr);
            continue;
        }
        socket_mark_connected(s, fd);

        bool sendUp = pthread_create(&s->t_socket_send, nullptr, socket_send_thread, s) == 0;
        if (!sendUp) CLog(&logger, "Socket socket_send_thread create error\n");
        bool recvUp = pthread_create(&s->t_socket_recv, nullptr, socket_recv_thread, s) == 0;
        if (!recvUp) CLog(&logger, "Socket socket_recv_thread create error\n");
        // If only one of the two threads started, the cleared status makes a running send thread
        // stop, and the shutdown below ends a running receive thread.
        if (!sendUp || !recvUp) socket_set_connect_status(s, 0);
        // The receive thread blocks in recv until the peer goes; a send
        // thread that saw the link drop wakes it by shutting the socket.
        if (sendUp) pthread_join(s->t_socket_send, nullptr);
        shutdown(fd, SHUT_RDWR);
        if (recvUp) pthread_join(s->t_socket_recv, nullptr);
        socket_set_connect_status(s, 0);
        // Closed only after both joins. Closing earlier would let the system give the same number
        // to another file while a thread still uses it.
        close(fd);
    }
    return nullptr;
}

}  // namespace plcbridge
