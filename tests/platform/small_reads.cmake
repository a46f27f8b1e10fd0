# Small files read whole, straight into the reader's buffer.
gainchart_test(small_reads_test SOURCES small_reads_test.cpp LIBS gainchart_runtime gainchart_test_support)
