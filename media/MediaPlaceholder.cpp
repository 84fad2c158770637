namespace rzmedia { int Placeholder() { return 0; } }
