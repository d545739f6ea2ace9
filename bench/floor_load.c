// floor_load FILE: the least a viewer of one frame must do, as the yardstick
// for picload's whole run. A static C program that starts, reads an
// uncompressed 24-bit bottom-up Targa file in strips of 32 KiB, converts
// them to 4 bytes a pixel and sends it to the board at $TARGPLUS in as few system
// calls as the board's wire format allows: the drawing session
// (command 5), the state block (command 0), one rectangle for the whole
// picture, every row one write message, the state block back. Nothing is
// checked beyond what it needs to get there; exit code 0 when the board
// answered every call.
//
// The wire format is the board's (platform/board/link/board_wire.h): an 8-byte
// header (type, three zero bytes, payload length little-endian), then the
// payload; control calls and receives are answered, writes are not.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

enum { send_control = 3, receive_control = 4, write_row = 5, reply = 128, wait = 129 };
enum { block_size = 30, state_size = 258, header_size = 18 };

static int board = -1;

static void put16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void frame_header(uint8_t* h, int type, size_t length) {
    memset(h, 0, 8);
    h[0] = (uint8_t)type;
    put16(h + 4, (unsigned)(length & 0xFFFF));
    put16(h + 6, (unsigned)(length >> 16));
}

static int send_all(const void* data, size_t size) {
    const uint8_t* p = data;
    while (size > 0) {
        ssize_t n = send(board, p, size, MSG_NOSIGNAL);
        if (n <= 0) return 0;
        p += n;
        size -= (size_t)n;
    }
    return 1;
}

static int receive_all(void* data, size_t size) {
    uint8_t* p = data;
    while (size > 0) {
        ssize_t n = recv(board, p, size, 0);
        if (n <= 0) return 0;
        p += n;
        size -= (size_t)n;
    }
    return 1;
}

// Reads one reply: its header, then `extra` bytes after the status byte. A
// board still busy with the client before says it is queued first.
static int take_reply(uint8_t* extra, size_t extra_size) {
    uint8_t h[8], status;
    do {
        if (!receive_all(h, 8)) return 0;
    } while (h[0] == wait);
    if (h[0] != reply || !receive_all(&status, 1)) return 0;
    if (extra_size > 0 && !receive_all(extra, extra_size)) return 0;
    return status == 0;
}

static void control_block(uint8_t* block, unsigned command) {
    memset(block, 0, block_size);
    put16(block, command);
    put16(block + 28, 0x0102);
}

// A control call with the bytes its block addresses.
static int control(unsigned type, const uint8_t* block, const void* data, size_t data_size) {
    uint8_t h[8];
    frame_header(h, (int)type, block_size + data_size);
    struct iovec parts[3] = {{h, 8}, {(void*)block, block_size}, {(void*)data, data_size}};
    struct msghdr m = {.msg_iov = parts, .msg_iovlen = data_size > 0 ? 3 : 2};
    return sendmsg(board, &m, MSG_NOSIGNAL) == (ssize_t)(8 + block_size + data_size);
}

enum { max_width = 4096 };
// 32 KiB of file rows a strip (page-aligned, where the kernel copies a read
// fastest), and room for the same rows as row messages.
static uint8_t strip_in[32768] __attribute__((aligned(4096)));
static uint8_t strip_out[32768 / 3 * 4 + 8 * 32768 / 3] __attribute__((aligned(4096)));

int main(int argc, char** argv) {
    const char* socket_path = getenv("TARGPLUS");
    if (argc != 2 || !socket_path) {
        fputs("usage: TARGPLUS=SOCKET floor_load FILE\n", stderr);
        return 2;
    }
    board = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    if (board < 0 || connect(board, (struct sockaddr*)&address, sizeof address) != 0) return 1;

    uint8_t block[block_size];
    control_block(block, 5);
    if (!control(send_control, block, NULL, 0) || !take_reply(NULL, 0)) return 1;
    uint8_t state[state_size];
    uint8_t wanted[4] = {state_size & 0xFF, state_size >> 8, 0, 0};
    control_block(block, 0);
    if (!control(receive_control, block, wanted, sizeof wanted) || !take_reply(state, state_size)) return 1;

    int file = open(argv[1], O_RDONLY | O_CLOEXEC);
    uint8_t header[header_size + 255];
    if (file < 0 || read(file, header, header_size) != header_size) return 1;
    const unsigned width = (unsigned)(header[12] | header[13] << 8);
    const unsigned height = (unsigned)(header[14] | header[15] << 8);
    if (header[2] != 2 || header[16] != 24 || width == 0 || width > max_width ||
        (header[0] > 0 && read(file, header + header_size, header[0]) != header[0]))
        return 1;

    control_block(block, 3);
    put16(block + 4, width - 1);
    put16(block + 8, height - 1);
    if (!control(send_control, block, NULL, 0)) return 1;
    // Strips of whole rows through two small buffers, touched again and
    // again: fresh memory costs a page fault per 4 KiB, which for a whole
    // frame in and out would cost more than all the rest. Each row goes out
    // as its write header followed by its pixels.
    const size_t row = (size_t)width * 4, message = 8 + row;
    const unsigned rows_per_strip = (unsigned)(sizeof strip_in / ((size_t)width * 3));
    for (unsigned done = 0; done < height;) {
        const unsigned rows = height - done < rows_per_strip ? height - done : rows_per_strip;
        const size_t want = (size_t)rows * width * 3;
        size_t got = 0;
        while (got < want) {
            ssize_t n = read(file, strip_in + got, want - got);
            if (n <= 0) return 1;
            got += (size_t)n;
        }
        const uint8_t* in = strip_in;
        for (unsigned y = 0; y < rows; ++y) {
            uint8_t* m = strip_out + y * message;
            frame_header(m, write_row, row);
            uint8_t* p = m + 8;
            for (unsigned x = 0; x < width; ++x, in += 3, p += 4) {
                p[0] = in[0];
                p[1] = in[1];
                p[2] = in[2];
                p[3] = 0;
            }
        }
        if (!send_all(strip_out, message * rows)) return 1;
        done += rows;
    }
    close(file);
    control_block(block, 0);
    if (!control(send_control, block, state, state_size)) return 1;
    // The rectangle's answer, then the state block's.
    if (!take_reply(NULL, 0) || !take_reply(NULL, 0)) return 1;
    close(board);
    return 0;
}
