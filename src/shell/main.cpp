int main()
{
    // The workbench window does not exist yet.
    return 1;
}
