// Placeholder entry until the storage layer lands; replaced by the real program.
int main() { return 0; }
