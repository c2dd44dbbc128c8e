int dummy_fill_bench;
