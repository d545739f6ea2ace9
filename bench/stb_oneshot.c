// stb_oneshot FILE: decodes one image file to RGBA with stb_image and ends;
// exit code 0 when it decoded. The yardstick for a whole viewer run: this
// only decodes, it shows nothing.
#include <stdio.h>

#include "stb_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: stb_oneshot FILE\n", stderr);
        return 2;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels, 4);
    if (!pixels) {
        fprintf(stderr, "stb_oneshot: %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    stbi_image_free(pixels);
    return 0;
}
