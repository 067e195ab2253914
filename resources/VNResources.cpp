// PLACEHOLDER: the resource tables land with the start-up sequence.
