// The new program of the test package: it is never run, only its version resource is read.

int main() { return 0; }
