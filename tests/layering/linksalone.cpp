// Linked with the whole of one library of the PC and what it links: every
// symbol that library uses must come from there.
int main() { return 0; }
